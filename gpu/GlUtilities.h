#pragma once
// What the 3D views need around OpenGL 3.3 core besides drawing: shader programs compiled and
// linked while the first error met is kept in GLERRORSTR, and the read-back of a view's
// picture. GUI thread, with the view's context current unless said otherwise.
#include <QImage>
#include <QString>
#include <QOpenGLFunctions_3_3_Core>

#include <string>

class QOpenGLWidget;

namespace qv::gpu {

using GlFunctions = QOpenGLFunctions_3_3_Core;

// The first shader, link or GL error since the text was last emptied; later errors are
// dropped until whoever shows it empties it. Shared by all views.
std::string& GLERRORSTR();

// A shader object of that kind from the text (it exists even when compiling failed).
GLuint COMPILESHADEROFTYPE(GlFunctions& gl, GLenum SHADERTYPE, const std::string& SHADERTEXT);
// The shader's info log, when it has one, as "GLSL error " and the log.
void REPORTERRORSGL(GlFunctions& gl, GLuint GLOBJECTID);
// A failed link's info log as "Program compile error " and the log.
void REPORTCOMPILEPROGRAMERROR(GlFunctions& gl, GLuint GLOBJECTID);
// One pending GL error as "GLSL error " + STR + P + "->" + its name.
void GETERROR(GlFunctions& gl, int P, const std::string& STR);
// A program from the two sources (no vertex shader for an empty VERT), returned even when
// compiling or linking failed: GLERRORSTR tells.
GLuint INITVERTFRAG(GlFunctions& gl, const std::string& VERT, const std::string& FRAG);
// A program from both sources with fragment output 0 bound to "FragColor"; 0 when a shader
// object could not be made. The link status is not read.
GLuint INITVERTFRAGX(GlFunctions& gl, const std::string& VERT, const std::string& FRAG);

// The view's picture as its last paint left it (nothing is drawn): its size in device pixels,
// upright, opaque unless SCREENCAPTURETRANSPARENTBACKGROUND keeps the view's alpha. Makes the
// view's context current itself. A view without a context or without pixels gives an empty
// image.
QImage SCREENSHOT(QOpenGLWidget& GLBOX, bool SCREENCAPTURETRANSPARENTBACKGROUND = false);
// ABGRA replaced by SCREENSHOT, or left as it was when there is none.
void SAVEGLTOBGRA(QImage& ABGRA, QOpenGLWidget& GLBOX);
// SCREENSHOT written as a PNG file under PNGNAME with its extension replaced by ".png"; false
// when there is no picture or it could not be written.
bool SAVEBMP(const QString& PNGNAME, QOpenGLWidget& GLBOX, bool SCREENCAPTURETRANSPARENTBACKGROUND);
// SCREENSHOT put on the clipboard (left as it was when there is no picture).
void SCREENTOCLIPBOARD(QOpenGLWidget& GLBOX, bool SCREENCAPTURETRANSPARENTBACKGROUND);

}  // namespace qv::gpu
