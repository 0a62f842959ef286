/*
 * Draws the orientation cube from a vertex strip that is rebuilt only when ISREDRAW is set. The
 * setters and SCREENSIZE raise that flag, DRAW derives the half-size from the view, and CREATECUBE
 * uploads a new strip and lowers the flag. The angles reach the picture through the matrix
 * computed at each DRAW, not through the strip. All but the setters and SCREENSIZE need the GL
 * context current.
 */
#include "gpu/GpuCube.h"

#include <algorithm>

#include "gpu/GlUtilities.h"
#include "gpu/Shaders.h"

namespace qv::gpu {

TGPUCube::TGPUCube(QOpenGLFunctions_3_3_Core& gl) : gl_(gl) {
    // A build error is left in GLERRORSTR; nothing here reads it.
    SHADERPROGRAM = INITVERTFRAG(gl_, KVERT2D, KFRAG2D);
    UNIFORM_MTX = gl_.glGetUniformLocation(SHADERPROGRAM, "ModelViewProjectionMatrix");
    gl_.glFinish();
}

void TGPUCube::SCREENSIZE(int WIDTH, int HEIGHT) {
    if (WIDTH == SCRNW && HEIGHT == SCRNH) return;
    SCRNW = WIDTH;
    SCRNH = HEIGHT;
    ISREDRAW = true;
}

void TGPUCube::CREATECUBE(float SZ) {
    if (!ISREDRAW) return;
    ISREDRAW = false;
    std::vector<TVtxClr> strip;
    MAKECUBE(SZ, strip);
    if (strip.empty()) return;
    // The old objects go before their names are overwritten, or they would leak; 0 means none was
    // made yet.
    if (VAO_POINT2D != 0) gl_.glDeleteVertexArrays(1, &VAO_POINT2D);
    if (VBO_POINT != 0) gl_.glDeleteBuffers(1, &VBO_POINT);
    gl_.glGenBuffers(1, &VBO_POINT);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, VBO_POINT);
    gl_.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(strip.size() * sizeof(TVtxClr)), strip.data(),
                     GL_STATIC_DRAW);
    gl_.glGenVertexArrays(1, &VAO_POINT2D);
    gl_.glBindVertexArray(VAO_POINT2D);
    // The vertex array records the buffer bound at this call, so VBO_POINT must be bound before it
    // and may be unbound afterwards.
    gl_.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TVtxClr), nullptr);
    // Normalised bytes: a colour component of 255 reaches the shader as 1.0.
    gl_.glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TVtxClr),
                              reinterpret_cast<const void*>(offsetof(TVtxClr, CLR)));
    gl_.glEnableVertexAttribArray(0);
    gl_.glEnableVertexAttribArray(3);
    gl_.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl_.glBindVertexArray(0);
    NVTX = static_cast<int>(strip.size());
}

void TGPUCube::DRAW(int WIDTH, int HEIGHT) {
    SCREENSIZE(WIDTH, HEIGHT);
    const float sz = cubeHalfSize(SCRNW, SCRNH, SIZEFRAC);
    // Leaves before CREATECUBE, so a pending rebuild waits until the view is large enough.
    if (sz < 5) return;
    CREATECUBE(sz);
    const TMat4 matrix = cubeProjection(SCRNW, SCRNH, sz, FAZIMUTH, FELEVATION) * TMat4::IDENTITY();
    gl_.glEnable(GL_CULL_FACE);
    // Without a depth test, face culling has to hide the far sides, and later vertices paint over
    // earlier ones.
    gl_.glDisable(GL_DEPTH_TEST);
    gl_.glUseProgram(SHADERPROGRAM);
    gl_.glUniformMatrix4fv(UNIFORM_MTX, 1, GL_FALSE, matrix.PTR());
    gl_.glBindBuffer(GL_ARRAY_BUFFER, VBO_POINT);
    gl_.glBindVertexArray(VAO_POINT2D);
    // The faces lead the strip, so stopping after kCubeFaceVertices leaves out the letters without
    // another upload.
    gl_.glDrawArrays(GL_TRIANGLE_STRIP, 0, ISTEXT ? NVTX : kCubeFaceVertices);
    gl_.glBindVertexArray(0);
    gl_.glDisable(GL_CULL_FACE);
    gl_.glUseProgram(0);
}

// The renderer calls this at every frame it draws; the comparison spares a rebuild while the angle
// stands still.
void TGPUCube::SETAZIMUTH(float value) {
    if (value == FAZIMUTH) return;
    FAZIMUTH = value;
    ISREDRAW = true;
}

void TGPUCube::SETELEVATION(float value) {
    if (value == FELEVATION) return;
    FELEVATION = value;
    ISREDRAW = true;
}

void TGPUCube::SETSIZE(double value) {
    if (value == SIZEFRAC) return;
    // A request of 0.5 is stored as 0.25, one of 0.001 as 0.005.
    SIZEFRAC = std::clamp(value, 0.005, 0.25);
    ISREDRAW = true;
}

void TGPUCube::SETISTEXT(bool value) {
    if (value == ISTEXT) return;
    ISTEXT = value;
    ISREDRAW = true;
}

void TGPUCube::SETISTOPLEFT(bool value) {
    if (value == ISTOPLEFT) return;
    ISTOPLEFT = value;
    ISREDRAW = true;
}

}  // namespace qv::gpu
