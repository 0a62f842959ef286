// The maximum-intensity projection of the 3D views ("3D MIP"): for each pixel the brightest value
// of each channel along its ray through the colour volume (unit 2), drawn opaque. It has no vertex
// section, so the built-in vertex shader places the box.
//frag
#version 330 core
in vec3 vColor;
out vec4 FragColor;
uniform int loops;
uniform float stepSize;
uniform sampler3D intensityVol;
uniform vec3 rayDir;
// The maximum of each channel along the ray through the box, drawn opaque: the brightest
// voxel whatever lies in front of it.
void main() {
    vec3 start = vColor;
    vec3 invR = 1.0 / rayDir;
    vec3 tmax = max(invR * (vec3(0.0) - start), invR * (vec3(1.0) - start));
    float t = min(tmax.x, min(tmax.y, tmax.z));
    vec3 dir = (start + rayDir * t) - start;
    float len = length(dir);
    vec3 delta = normalize(dir) * stepSize;
    vec3 samplePos = start;
    vec4 brightest = vec4(0.0);
    float travelled = 0.0;
    for (int i = 0; i < loops; i++) {
        brightest = max(brightest, texture(intensityVol, samplePos));
        samplePos += delta;
        travelled += stepSize;
        if (travelled >= len) break;
    }
    FragColor = vec4(brightest.rgb, 1.0);
}
