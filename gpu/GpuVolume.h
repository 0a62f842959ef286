#pragma once
// TGPUVolume: draws one viewport's prepared volume (TNIfTI) ray-cast on that viewport's GL view.
// The RGBA voxels become a 3D texture, a second 3D texture gets per-voxel normals from two
// passes on the GPU, and the front faces of the unit cube start one ray per pixel; the
// orientation cube is drawn over the result. The shader program comes from a file of the
// resource folder or from the built-in pair. GUI thread; everything GL happens with the view's
// context current and on the view's own framebuffer.
#include <QOpenGLFunctions_3_3_Core>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "gpu/GpuCube.h"
#include "gpu/core/NiftiVolume.h"
#include "gpu/core/RayCastGeometry.h"

class QOpenGLWidget;

namespace qv::gpu {

class TGPUVolume {
public:
    // Makes no GL call: the view may have no context yet.
    explicit TGPUVolume(QOpenGLWidget& FROMVIEW);

    // The ray-casting program from the file (a missing or unreadable one, or an empty name,
    // gives the built-in pair; each missing section is replaced on its own). Before the view's
    // first paint the name is only kept: the first paint builds the program from it.
    void SETSHADER(const std::string& SHADERNAME);
    void PREPARE();
    void LOADCUBE();
    // Uploads VOL's RGBA voxels when it holds any, halving a volume too large for the GPU's 3D
    // textures until it fits; one the GPU refuses leaves the previous volume drawn.
    bool LOADTEXTURE(TNIfTI& VOL);
    // One frame: the upload of a rebuilt volume, the rays and the cube, the volume moved by pan
    // (view units). Runs inside the view's paint, which presents the frame.
    void PAINT(TNIfTI& VOL, const std::array<float, 2>& pan);
    void CREATEGRADIENTVOLUMEGPU(int XSZ, int YSZ, int ZSZ);
    GLuint BINDBLANKGL(int XSZ, int YSZ, int ZSZ);
    void GLUNIFORM1IX(GLuint PROG, const char* NAME, GLint VALUE);
    void GLUNIFORM1FX(GLuint PROG, const char* NAME, GLfloat VALUE);

    int AZIMUTH() const { return FAZIMUTH; }
    int ELEVATION() const { return FELEVATION; }
    float DISTANCE() const { return FDISTANCE; }
    const TVec4& LIGHTPOSITION() const { return FLIGHTPOS; }
    void setAzimuth(int degrees) { FAZIMUTH = degrees; }
    void setElevation(int degrees) { FELEVATION = degrees; }
    void setDistance(float distance) { FDISTANCE = distance; }
    void setLightPosition(const TVec4& direction) { FLIGHTPOS = direction; }

    // Where shader and link errors go (the viewer's message box); the console when unset.
    std::function<void(const std::string&)> showMessage;
    // Where a failure to make the RGBA volume at a paint goes, once that paint is over (the
    // viewer's render error policy); the console when unset.
    std::function<void(std::exception_ptr)> volumeFailure;
    // The largest 3D texture side to upload; 0 takes the GPU's own limit.
    int textureSizeLimit = 0;

    int RAYCASTQUALITY1TO10 = 6;
    int SLICES = 0;
    GLint RAYDIRLOC = 0, INTENSITYVOLLOC = 0, GRADIENTVOLLOC = 0, MVPLOC = 0, LIGHTPOSITIONLOC = 0, SLICESIZELOC = 0,
          STEPSIZELOC = 0, LOOPSLOC = 0;
    GLuint PROGRAMSOBEL = 0, PROGRAMBLUR = 0;
    GLuint GRADIENTTEXTURE3D = 0, INTENSITYTEXTURE3D = 0;
    GLuint VAO = 0;
    GLuint PROGRAMRAYCAST = 0;
    GLuint VBOBOX3D = 0;
    std::unique_ptr<TGPUCube> GCUBE;

private:
    QOpenGLFunctions_3_3_Core& gl();
    void buildProgram();

    int FAZIMUTH = 70;
    int FELEVATION = 30;
    float FDISTANCE = KDEFAULTDISTANCE;
    TVec4 FLIGHTPOS{0, 0.707f, 0.707f, 0};
    QOpenGLWidget& GLCONTROL;
    std::string shaderName_;  // the file last asked for
    QOpenGLFunctions_3_3_Core* gl_ = nullptr;
};

}  // namespace qv::gpu
