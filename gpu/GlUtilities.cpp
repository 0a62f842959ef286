/*
 * Builds shader programs and reads a view's framebuffer back into a QImage. Both program builders
 * compile through COMPILESHADEROFTYPE, link, and finish with GETERROR, and what goes wrong on the
 * way passes through keepFirst into one shared string. Because only the first message stays, the
 * order of the reporting calls decides what the user reads: detailed logs are offered before
 * general texts. Saving, copying and the clipboard all start from SCREENSHOT and do nothing
 * further when it returns a null image.
 */
#include "gpu/GlUtilities.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>

#include <algorithm>
#include <vector>

namespace qv::gpu {

namespace {

// Without leading and trailing blanks and control characters.
std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return text.substr(first, last - first);
}

// Does nothing while a message is waiting, so follow-on errors cannot hide the cause. The string
// has to be emptied before another build can report.
void keepFirst(const std::string& error) {
    if (GLERRORSTR().empty()) GLERRORSTR() = error;
}

}  // namespace

std::string& GLERRORSTR() {
    static std::string text;  // the GUI thread's; see the header
    return text;
}

GLuint COMPILESHADEROFTYPE(GlFunctions& gl, GLenum SHADERTYPE, const std::string& SHADERTEXT) {
    const GLuint shader = gl.glCreateShader(SHADERTYPE);
    const char* source = SHADERTEXT.c_str();
    // The null length array tells GL that the source ends at its terminating zero.
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    // The log goes first so that the compiler's own words take the free slot; the general text
    // below is kept only if no message is there yet.
    REPORTERRORSGL(gl, shader);
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_FALSE) keepFirst("GLSL shader compile failure");
    return shader;
}

void REPORTERRORSGL(GlFunctions& gl, GLuint GLOBJECTID) {
    GLint length = 0;
    gl.glGetShaderiv(GLOBJECTID, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in this length, so 1 means an empty log and 0 none at all.
    if (length < 2) return;
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    gl.glGetShaderInfoLog(GLOBJECTID, length, nullptr, log.data());
    keepFirst("GLSL error " + trimmed(log.data()));
}

void REPORTCOMPILEPROGRAMERROR(GlFunctions& gl, GLuint GLOBJECTID) {
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(GLOBJECTID, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return;
    // One byte more than GL is allowed to write, so the text stays terminated; a log longer than
    // 4095 characters is cut.
    std::vector<char> log(4097, '\0');
    GLsizei length = 0;
    gl.glGetProgramInfoLog(GLOBJECTID, 4096, &length, log.data());
    if (length <= 0) {
        keepFirst("Program compile error (unspecified)");
        return;
    }
    const std::string text = trimmed(std::string(log.data(), static_cast<size_t>(length)));
    if (text.size() >= 2) keepFirst("Program compile error " + text);
}

// STR and P only label the place of the call: 123 and "newShader" with GL_INVALID_VALUE give "GLSL
// error newShader123->GL_INVALID_VALUE". Codes other than the two named appear in decimal,
// GL_INVALID_OPERATION as 1282.
void GETERROR(GlFunctions& gl, int P, const std::string& STR) {
    const GLenum code = gl.glGetError();
    if (code == GL_NO_ERROR) return;
    std::string name = code == GL_INVALID_ENUM    ? "GL_INVALID_ENUM"
                       : code == GL_INVALID_VALUE ? "GL_INVALID_VALUE"
                                                  : std::to_string(static_cast<unsigned>(code));
    keepFirst("GLSL error " + STR + std::to_string(P) + "->" + name);
}

GLuint INITVERTFRAG(GlFunctions& gl, const std::string& VERT, const std::string& FRAG) {
    // Takes off an error flag left by earlier GL calls, which GETERROR below would otherwise blame
    // on this program.
    gl.glGetError();
    const GLuint program = gl.glCreateProgram();
    GLuint vertex = 0;
    if (!VERT.empty()) {
        vertex = COMPILESHADEROFTYPE(gl, GL_VERTEX_SHADER, VERT);
        // Zero means that GL could not create the shader object, not that the source was bad; the
        // program goes back unlinked.
        if (vertex == 0) return program;
        gl.glAttachShader(program, vertex);
    }
    const GLuint fragment = COMPILESHADEROFTYPE(gl, GL_FRAGMENT_SHADER, FRAG);
    if (fragment == 0) return program;
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    REPORTCOMPILEPROGRAMERROR(gl, program);
    // A linked program keeps its own executable, so the shaders can go. Deleting an attached
    // shader only marks it, hence the detach first.
    if (vertex != 0) {
        gl.glDetachShader(program, vertex);
        gl.glDeleteShader(vertex);
    }
    gl.glDetachShader(program, fragment);
    gl.glDeleteShader(fragment);
    GETERROR(gl, 123, "newShader");
    gl.glGetError();
    return program;
}

GLuint INITVERTFRAGX(GlFunctions& gl, const std::string& VERT, const std::string& FRAG) {
    gl.glGetError();
    const GLuint vertex = COMPILESHADEROFTYPE(gl, GL_VERTEX_SHADER, VERT);
    const GLuint fragment = COMPILESHADEROFTYPE(gl, GL_FRAGMENT_SHADER, FRAG);
    if (vertex == 0 || fragment == 0) return 0;
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    // The binding takes effect at the next link, so it must stay ahead of glLinkProgram.
    gl.glBindFragDataLocation(program, 0, "FragColor");
    gl.glLinkProgram(program);
    // Still attached, the shaders are only marked here; GL frees them when the program is deleted.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GETERROR(gl, 1, "initX");
    gl.glGetError();
    return program;
}

QImage SCREENSHOT(QOpenGLWidget& GLBOX, bool SCREENCAPTURETRANSPARENTBACKGROUND) {
    if (GLBOX.context() == nullptr) return {};
    const qreal ratio = GLBOX.devicePixelRatioF();
    // Widget sizes are in logical pixels: 301 wide at a ratio of 1.5 is 451.5, read as 452 device
    // pixels.
    const int w = qRound(GLBOX.width() * ratio), h = qRound(GLBOX.height() * ratio);
    if (w <= 0 || h <= 0) return {};
    GLBOX.makeCurrent();
    auto* gl = QOpenGLVersionFunctionsFactory::get<GlFunctions>(GLBOX.context());
    QImage picture(w, h, QImage::Format_RGBX8888);
    gl->glFlush();
    gl->glFinish();
    // A QOpenGLWidget paints into a framebuffer object of its own, so the read source is that
    // object rather than framebuffer 0.
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLBOX.defaultFramebufferObject());
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Four bytes a pixel always meet the pack alignment of 4, so rows follow each other without
    // padding. The cast comes first to keep the product from overflowing int.
    std::vector<uchar> rows(static_cast<size_t>(w) * h * 4);
    gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    GLBOX.doneCurrent();
    // GL rows run bottom-up; the picture's first row is the view's top. Alpha is dropped
    // unless kept.
    for (int y = 0; y < h; ++y) {
        // With h = 3, picture row 0 comes from GL row 2 and row 2 from GL row 0.
        const uchar* from = rows.data() + static_cast<size_t>(h - 1 - y) * w * 4;
        uchar* to = picture.scanLine(y);
        std::copy(from, from + static_cast<size_t>(w) * 4, to);
        if (!SCREENCAPTURETRANSPARENTBACKGROUND)
            for (int x = 0; x < w; ++x) to[4 * x + 3] = 255;
    }
    if (SCREENCAPTURETRANSPARENTBACKGROUND) {
        // Only the label changes: the fourth byte, ignored as X until now, counts as alpha from
        // here, and the conversion below carries it over.
        picture.reinterpretAsFormat(QImage::Format_RGBA8888);
        return picture.convertToFormat(QImage::Format_ARGB32);
    }
    return picture.convertToFormat(QImage::Format_RGB32);
}

void SAVEGLTOBGRA(QImage& ABGRA, QOpenGLWidget& GLBOX) {
    QImage picture = SCREENSHOT(GLBOX);
    if (!picture.isNull()) ABGRA = std::move(picture);
}

bool SAVEBMP(const QString& PNGNAME, QOpenGLWidget& GLBOX, bool SCREENCAPTURETRANSPARENTBACKGROUND) {
    const QImage picture = SCREENSHOT(GLBOX, SCREENCAPTURETRANSPARENTBACKGROUND);
    if (picture.isNull()) return false;
    const QFileInfo name(PNGNAME);
    QString pngName = PNGNAME;
    // The suffix is what follows the last dot, and the extra 1 removes the dot: "view.bmp" becomes
    // "view.png", "scan.nii.gz" becomes "scan.nii.png".
    if (!name.suffix().isEmpty()) pngName.chop(name.suffix().size() + 1);
    return picture.save(pngName + QStringLiteral(".png"), "PNG");
}

void SCREENTOCLIPBOARD(QOpenGLWidget& GLBOX, bool SCREENCAPTURETRANSPARENTBACKGROUND) {
    const QImage picture = SCREENSHOT(GLBOX, SCREENCAPTURETRANSPARENTBACKGROUND);
    if (!picture.isNull()) QGuiApplication::clipboard()->setImage(picture);
}

}  // namespace qv::gpu
