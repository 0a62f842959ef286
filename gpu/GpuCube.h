#pragma once
// TGPUCube: the small translucent orientation cube with the letters I, A, S, P, R and L on its
// faces, drawn in the bottom-left corner of a 3D view and turned like the volume. One per view,
// made at the view's first paint with its context current.
#include <QOpenGLFunctions_3_3_Core>

#include "gpu/core/CubeGeometry.h"

namespace qv::gpu {

class TGPUCube {
public:
    explicit TGPUCube(QOpenGLFunctions_3_3_Core& gl);

    // Draws the cube for a view of that many device pixels; blending as the caller left it.
    void DRAW(int WIDTH, int HEIGHT);
    void SCREENSIZE(int WIDTH, int HEIGHT);
    void CREATECUBE(float SZ);
    // Each marks a rebuild when the value changes; SETSIZE keeps the size in 0.005 .. 0.25.
    void SETAZIMUTH(float value);
    void SETELEVATION(float value);
    void SETSIZE(double value);
    void SETISTEXT(bool value);
    void SETISTOPLEFT(bool value);

    GLint UNIFORM_MTX = -1;
    GLuint VBO_POINT = 0;
    GLuint VAO_POINT2D = 0;
    GLuint SHADERPROGRAM = 0;
    float FAZIMUTH = 30;
    float FELEVATION = -15;  // the renderer writes it directly: no rebuild for an elevation alone
    double SIZEFRAC = 0.02;  // half-size over the view's shorter side
    int SCRNW = 0, SCRNH = 0;
    int NVTX = 0;
    bool ISTEXT = true;
    bool ISREDRAW = true;
    bool ISTOPLEFT = false;  // kept only: the cube is always drawn bottom-left

private:
    QOpenGLFunctions_3_3_Core& gl_;
};

}  // namespace qv::gpu
