// The ray caster of the 3D views: front-to-back compositing of the colour volume (unit 2) with
// Phong-style shading from the normals volume (unit 3), rays stopped at 95 % opacity. Also the
// program's built-in ray caster. Text before the first section marker belongs to no section.
//vert
#version 330 core
layout(location = 0) in vec3 vPos;
out vec3 vColor;
uniform mat4 ModelViewProjectionMatrix;
void main() {
    gl_Position = ModelViewProjectionMatrix * vec4(vPos, 1.0);
    vColor = vPos;
}
//frag
#version 330 core
in vec3 vColor;
out vec4 FragColor;
uniform int loops;
uniform float stepSize, sliceSize;
uniform sampler3D intensityVol, gradientVol;
uniform vec3 lightPosition, rayDir;
uniform float ambient = 1.0;
uniform float diffuse = 0.3;
uniform float specular = 0.25;
uniform float shininess = 10.0;
void main() {
    vec3 start = vColor;
    vec3 invR = 1.0 / rayDir;
    vec3 tmax = max(invR * (vec3(0.0) - start), invR * (vec3(1.0) - start));
    float t = min(tmax.x, min(tmax.y, tmax.z));
    vec3 dir = (start + rayDir * t) - start;
    float len = length(dir);
    dir = normalize(dir);
    vec3 delta = dir * stepSize;
    float jitter = fract(sin(gl_FragCoord.x * 12.9898 + gl_FragCoord.y * 78.233) * 43758.5453);
    vec3 samplePos = start + delta * jitter;
    vec4 acc = vec4(0.0);
    vec4 previousNormal = vec4(0.0);
    float travelled = 0.0;
    float opacityCorrection = stepSize / sliceSize;
    for (int i = 0; i < loops; i++) {
        vec4 c = texture(intensityVol, samplePos);
        c.a = 1.0 - pow(1.0 - c.a, opacityCorrection);
        if (c.a > 0.01) {
            vec4 g = texture(gradientVol, samplePos);
            vec3 n = normalize(g.rgb * 2.0 - 1.0);
            if (g.a < previousNormal.a) n = previousNormal.rgb;
            previousNormal = vec4(n, g.a);
            float d = dot(n, lightPosition);
            c.rgb = c.rgb * ambient + max(d, 0.0) * c.rgb * diffuse
                  + specular * pow(max(dot(reflect(lightPosition, n), dir), 0.0), shininess);
        }
        c.rgb *= c.a;
        acc = (1.0 - acc.a) * c + acc;
        samplePos += delta;
        travelled += stepSize;
        if (travelled >= len || acc.a > 0.95) break;
    }
    acc.a /= 0.95;
    FragColor = acc;
}
