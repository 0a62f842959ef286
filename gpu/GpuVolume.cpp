#include "gpu/GpuVolume.h"

#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "common/ConsoleDialogs.h"
#include "gpu/BuiltInRayCaster.h"
#include "gpu/GlUtilities.h"
#include "gpu/Shaders.h"
#include "gpu/core/ShaderFile.h"
#include "gpu/core/VolumePreparation.h"

namespace qv::gpu {

namespace {

// The unit cube, whose coordinates are also the volume's texture coordinates, and the
// triangle strip over its faces.
constexpr float kCubeVertices[24] = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1};
constexpr GLuint kCubeStrip[14] = {0, 1, 3, 2, 6, 1, 5, 4, 6, 7, 3, 4, 0, 1};

std::string dimensionsText(const TVec3i& d) {
    return std::to_string(d.X) + "x" + std::to_string(d.Y) + "x" + std::to_string(d.Z);
}

}  // namespace

TGPUVolume::TGPUVolume(QOpenGLWidget& FROMVIEW) : GLCONTROL(FROMVIEW) {}

QOpenGLFunctions_3_3_Core& TGPUVolume::gl() {
    if (gl_ == nullptr) gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(GLCONTROL.context());
    return *gl_;
}

void TGPUVolume::SETSHADER(const std::string& SHADERNAME) {
    shaderName_ = SHADERNAME;
    // Before the first paint there may be no context; the first paint builds the program.
    if (PROGRAMBLUR == 0) return;
    GLCONTROL.makeCurrent();
    buildProgram();
}

void TGPUVolume::buildProgram() {
    gl().glUseProgram(0);
    if (PROGRAMRAYCAST != 0) gl().glDeleteProgram(PROGRAMRAYCAST);
    std::string vertex, fragment;
    LOADVERTFRAG(shaderName_, vertex, fragment, "");
    if (vertex.empty()) vertex = KVERT;
    if (fragment.empty()) fragment = KFRAG;
    PROGRAMRAYCAST = INITVERTFRAG(gl(), vertex, fragment);
    MVPLOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "ModelViewProjectionMatrix");
    RAYDIRLOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "rayDir");
    SLICESIZELOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "sliceSize");
    STEPSIZELOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "stepSize");
    LOOPSLOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "loops");
    LIGHTPOSITIONLOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "lightPosition");
    INTENSITYVOLLOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "intensityVol");
    GRADIENTVOLLOC = gl().glGetUniformLocation(PROGRAMRAYCAST, "gradientVol");
    if (GLERRORSTR().empty()) return;
    if (showMessage) showMessage(GLERRORSTR());
    else MSG(GLERRORSTR());
    GLERRORSTR().clear();
}

void TGPUVolume::PREPARE() {
    GLCONTROL.makeCurrent();
    // The file last asked for, which may have been chosen before this first paint.
    buildProgram();
    PROGRAMBLUR = INITVERTFRAG(gl(), KBLURSOBELVERT, KBLURFRAG);
    PROGRAMSOBEL = INITVERTFRAG(gl(), KBLURSOBELVERT, KSOBELFRAG);
    LOADCUBE();
    GCUBE = std::make_unique<TGPUCube>(gl());
}

void TGPUVolume::LOADCUBE() {
    VAO = 0;
    VBOBOX3D = 0;
    GLuint vertices = 0;
    gl().glGenBuffers(1, &vertices);
    gl().glBindBuffer(GL_ARRAY_BUFFER, vertices);
    gl().glBufferData(GL_ARRAY_BUFFER, sizeof kCubeVertices, kCubeVertices, GL_STATIC_DRAW);
    gl().glGenVertexArrays(1, &VAO);
    gl().glBindVertexArray(VAO);
    for (GLuint attribute : {0u, 1u}) {
        gl().glVertexAttribPointer(attribute, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        gl().glEnableVertexAttribArray(attribute);
    }
    gl().glGenBuffers(1, &VBOBOX3D);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, VBOBOX3D);
    gl().glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof kCubeStrip, kCubeStrip, GL_STATIC_DRAW);
}

bool TGPUVolume::LOADTEXTURE(TNIfTI& VOL) {
    const TRGBAs& rgba = VOL.VOLRGBA();
    TVec3i dims = VOL.DIM();
    if (rgba.empty()) return true;
    if (rgba.size() != static_cast<size_t>(dims.X) * dims.Y * dims.Z) {
        VOL.GPULOADDONE();
        return true;
    }
    // A volume beyond the GPU's 3D texture side is drawn from every second voxel, as fast
    // display does, until it fits.
    GLint limit = 0;
    gl().glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &limit);
    if (textureSizeLimit > 0) limit = std::min(limit, textureSizeLimit);
    const TRGBAs* voxels = &rgba;
    TRGBAs halved;
    while (limit > 0 && std::max({dims.X, dims.Y, dims.Z}) > limit) {
        TVec3i smaller;
        halved = halvedVolume(*voxels, dims, smaller);
        MSG("Volume " + dimensionsText(dims) + " exceeds the 3D texture limit " + std::to_string(limit) +
            ": drawn at " + dimensionsText(smaller));
        dims = smaller;
        voxels = &halved;
    }

    while (gl().glGetError() != GL_NO_ERROR) {
    }
    // A volume of the size the view already holds (a new window, colour table or opacity) is
    // written into the textures it has, rather than into a second pair beside them.
    if (INTENSITYTEXTURE3D != 0) {
        GLint held[3] = {0, 0, 0};
        gl().glBindTexture(GL_TEXTURE_3D, INTENSITYTEXTURE3D);
        gl().glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &held[0]);
        gl().glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_HEIGHT, &held[1]);
        gl().glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &held[2]);
        if (held[0] == dims.X && held[1] == dims.Y && held[2] == dims.Z) {
            gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl().glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, dims.X, dims.Y, dims.Z, GL_RGBA, GL_UNSIGNED_BYTE,
                                 voxels->data());
            halved = TRGBAs();
            VOL.GPULOADDONE();
            CREATEGRADIENTVOLUMEGPU(dims.X, dims.Y, dims.Z);
            return true;
        }
    }
    // The new volume goes into textures of its own: one the GPU refuses leaves the view
    // drawing the volume it had. The gradient texture needs no content: the gradient pass
    // writes every texel of it. The RGBA volume goes as soon as the GPU holds its copy.
    GLuint intensity = 0, gradient = 0;
    for (auto [texture, data] : {std::pair{&intensity, static_cast<const void*>(voxels->data())},
                                 std::pair{&gradient, static_cast<const void*>(nullptr)}}) {
        gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl().glGenTextures(1, texture);
        gl().glBindTexture(GL_TEXTURE_3D, *texture);
        const GLfloat transparent[4] = {0, 0, 0, 0};
        gl().glTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, transparent);
        gl().glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl().glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            gl().glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_BORDER);
        gl().glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA, dims.X, dims.Y, dims.Z, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        if (data != nullptr) {
            halved = TRGBAs();
            VOL.GPULOADDONE();
        }
    }
    if (const GLenum error = gl().glGetError(); error != GL_NO_ERROR) {
        MSG("Unable to upload the volume " + dimensionsText(dims) + " (GL error " + std::to_string(error) +
            "): the view keeps its previous volume");
        gl().glDeleteTextures(1, &intensity);
        gl().glDeleteTextures(1, &gradient);
        return true;
    }
    if (INTENSITYTEXTURE3D != 0) gl().glDeleteTextures(1, &INTENSITYTEXTURE3D);
    if (GRADIENTTEXTURE3D != 0) gl().glDeleteTextures(1, &GRADIENTTEXTURE3D);
    INTENSITYTEXTURE3D = intensity;
    GRADIENTTEXTURE3D = gradient;
    CREATEGRADIENTVOLUMEGPU(dims.X, dims.Y, dims.Z);
    SLICES = std::max({dims.X, dims.Y, dims.Z});
    return true;
}

GLuint TGPUVolume::BINDBLANKGL(int XSZ, int YSZ, int ZSZ) {
    GLuint texture = 0;
    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl().glGenTextures(1, &texture);
    gl().glBindTexture(GL_TEXTURE_3D, texture);
    gl().glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl().glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    // One 16-bit channel: the blurred opacity is all the gradient pass reads.
    gl().glTexImage3D(GL_TEXTURE_3D, 0, GL_R16, XSZ, YSZ, ZSZ, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
    return texture;
}

void TGPUVolume::GLUNIFORM1IX(GLuint PROG, const char* NAME, GLint VALUE) {
    gl().glUniform1i(gl().glGetUniformLocation(PROG, NAME), VALUE);
}

void TGPUVolume::GLUNIFORM1FX(GLuint PROG, const char* NAME, GLfloat VALUE) {
    gl().glUniform1f(gl().glGetUniformLocation(PROG, NAME), VALUE);
}

void TGPUVolume::CREATEGRADIENTVOLUMEGPU(int XSZ, int YSZ, int ZSZ) {
    gl().glBindVertexArray(VAO);
    gl().glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, VBOBOX3D);
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glDisable(GL_CULL_FACE);
    gl().glViewport(0, 0, XSZ, YSZ);
    gl().glDisable(GL_BLEND);
    GLuint blurred = BINDBLANKGL(XSZ, YSZ, ZSZ);
    struct Pass {
        GLuint program, source, target;
        float offset;
    };
    for (const Pass& pass : {Pass{PROGRAMBLUR, INTENSITYTEXTURE3D, blurred, 0.7f},
                             Pass{PROGRAMSOBEL, blurred, GRADIENTTEXTURE3D, 1.2f}}) {
        gl().glUseProgram(pass.program);
        gl().glActiveTexture(GL_TEXTURE1);
        gl().glBindTexture(GL_TEXTURE_3D, pass.source);
        GLUNIFORM1IX(pass.program, "intensityVol", 1);
        GLUNIFORM1FX(pass.program, "dX", pass.offset / static_cast<float>(XSZ));
        GLUNIFORM1FX(pass.program, "dY", pass.offset / static_cast<float>(YSZ));
        GLUNIFORM1FX(pass.program, "dZ", pass.offset / static_cast<float>(ZSZ));
        for (int i = 0; i < ZSZ; ++i) {
            GLUNIFORM1FX(pass.program, "coordZ", (static_cast<float>(i) + 0.5f) * (1.0f / static_cast<float>(ZSZ)));
            gl().glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, pass.target, 0, i);
            gl().glClear(GL_DEPTH_BUFFER_BIT);
            gl().glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_INT, nullptr);
            // Each layer done before the next: Mesa's software renderer otherwise queues
            // layers in frames of its own, which keep their volumes (the blurred one too, as
            // large as the series' voxels) until it next needs that many frames at once.
            gl().glFinish();
        }
        gl().glUseProgram(0);
    }
    // Nothing may hold the blurred volume any more, or its memory outlives it.
    gl().glFramebufferTexture3D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, 0, 0, 0);
    gl().glActiveTexture(GL_TEXTURE1);
    gl().glBindTexture(GL_TEXTURE_3D, 0);
    gl().glDeleteTextures(1, &blurred);
    // The view draws into its own framebuffer, not into the window system's.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, GLCONTROL.defaultFramebufferObject());
    gl().glDeleteFramebuffers(1, &framebuffer);
    gl().glActiveTexture(GL_TEXTURE0);
}

void TGPUVolume::PAINT(TNIfTI& VOL, const std::array<float, 2>& pan) {
    if (PROGRAMBLUR == 0) PREPARE();
    if (VAO == 0) LOADCUBE();
    // The RGBA volume is made here, the first time the viewport shows it. A failure (memory,
    // a worker thread that cannot start) is not tried again at every paint, and the view goes
    // on drawing the volume it had. It is told once the paint is over: a message box would run
    // an event loop inside the paint.
    try {
        if (!VOL.VOLRGBA().empty()) LOADTEXTURE(VOL);
    } catch (const std::exception& e) {
        VOL.GPULOADDONE();
        if (volumeFailure)
            QTimer::singleShot(0, &GLCONTROL,
                               [report = volumeFailure, failure = std::current_exception()] { report(failure); });
        else
            MSG(std::string("Unable to make the 3D volume: ") + e.what());
    }
    if (INTENSITYTEXTURE3D == 0) return;
    auto& f = gl();
    f.glUseProgram(PROGRAMRAYCAST);
    f.glDisable(GL_DEPTH_TEST);
    f.glActiveTexture(GL_TEXTURE2);
    f.glBindTexture(GL_TEXTURE_3D, INTENSITYTEXTURE3D);
    f.glUniform1i(INTENSITYVOLLOC, 2);
    f.glActiveTexture(GL_TEXTURE3);
    f.glBindTexture(GL_TEXTURE_3D, GRADIENTTEXTURE3D);
    f.glUniform1i(GRADIENTVOLLOC, 3);
    const RaySampling sampling = raySampling(RAYCASTQUALITY1TO10, SLICES);
    f.glUniform1f(STEPSIZELOC, sampling.stepSize);
    f.glUniform1f(SLICESIZELOC, sampling.sliceSize);
    f.glUniform1i(LOOPSLOC, sampling.loops);

    const qreal ratio = GLCONTROL.devicePixelRatioF();
    const int width = qRound(GLCONTROL.width() * ratio), height = qRound(GLCONTROL.height() * ratio);
    RayCastPose pose;
    pose.pan = pan;
    pose.distance = FDISTANCE;
    pose.azimuth = FAZIMUTH;
    pose.elevation = FELEVATION;
    pose.scale = VOL.SCALE();
    pose.lightPosition = FLIGHTPOS;
    const RayCastFrame frame = rayCastFrame(pose, width, height);
    if (!frame.drawn) return;
    f.glUniform3f(LIGHTPOSITIONLOC, frame.modelLightPosition.X, frame.modelLightPosition.Y, frame.modelLightPosition.Z);
    f.glUniformMatrix4fv(MVPLOC, 1, GL_FALSE, frame.modelViewProjection.PTR());
    f.glUniform3f(RAYDIRLOC, frame.rayDirection.X, frame.rayDirection.Y, frame.rayDirection.Z);
    f.glViewport(0, 0, width, height);
    f.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    f.glEnable(GL_BLEND);
    f.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f.glEnable(GL_CULL_FACE);
    f.glCullFace(GL_BACK);
    f.glBindVertexArray(VAO);
    f.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, VBOBOX3D);
    f.glDrawElements(GL_TRIANGLE_STRIP, 14, GL_UNSIGNED_INT, nullptr);
    f.glDisable(GL_CULL_FACE);
    GCUBE->SETAZIMUTH(static_cast<float>(FAZIMUTH));
    GCUBE->FELEVATION = static_cast<float>(-FELEVATION);
    GCUBE->DRAW(width, height);
}

}  // namespace qv::gpu
