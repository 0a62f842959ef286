/*
 * Tests the view on a real GL context by reading its pixels and textures back. A typical test
 * makes a GlScene, fills a slot of its state, prepares the volume, starts the view, paints and
 * compares the picture with values worked out on the CPU. Preparation comes before start(), since
 * the normals tests read a finished texture without painting. The error text behind GLERRORSTR
 * outlives a single call, so tests that check it empty it first.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QOpenGLVersionFunctionsFactory>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>

#include "gpu/GlUtilities.h"
#include "gpu/core/ResourceFolder.h"
#include "support/GlTestSupport.h"
#include "support/SlotFilling.h"

namespace qv::gpu {
namespace {

using testing::fillSlot;
using testing::GlScene;

// The view's context stays current after the call, so the GL calls that follow act on this view.
// With several views, call it again before turning to another one. The functions object belongs to
// Qt and must not be deleted.
GlFunctions& functionsOf(GpuView& view) {
    view.makeCurrent();
    return *QOpenGLVersionFunctionsFactory::get<GlFunctions>(view.context());
}

// Reads the red channel alone, so it gives the brightness only in pictures whose three channels
// agree.
int grey(const QImage& picture, int x, int y) { return qRed(picture.pixel(x, y)); }

// The view of the given height cleared to the background, but for its top-left pixel, which is
// opaque red.
void clearWithRedCorner(GlFunctions& gl, int height, QColor background) {
    gl.glClearColor(background.redF(), background.greenF(), background.blueF(), background.alphaF());
    gl.glClear(GL_COLOR_BUFFER_BIT);
    // glClear obeys the scissor box, which confines the second clear to one pixel. The test is
    // switched off again because it would confine later drawing as well.
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(0, height - 1, 1, 1);  // GL counts rows from the bottom
    gl.glClearColor(1, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glDisable(GL_SCISSOR_TEST);
}

// A 64³ volume, 0 outside and 200 inside the box [16, 48)³ along each axis.
int16_t brightBox(int32_t x, int32_t y, int32_t z, int32_t) {
    auto inside = [](int32_t i) { return i >= 16 && i < 48; };
    return inside(x) && inside(y) && inside(z) ? 200 : 0;
}

// One red corner is enough to tell the orientation: a picture upside down would have it at (0,
// 56). The sides differ and are odd, so swapped sides or padded rows would show too.
TEST(GpuView, ReadBackIsUprightAndOfTheViewsSize) {
    QV_REQUIRE_GL();
    GlScene scene(101, 57);
    scene.start();
    clearWithRedCorner(functionsOf(*scene.view), 57, QColor(0, 0, 255));
    const QImage picture = SCREENSHOT(*scene.view);
    ASSERT_EQ(picture.size(), QSize(101, 57));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(picture.pixel(0, 56), qRgb(0, 0, 255));
    EXPECT_FALSE(picture.hasAlphaChannel());
}

// The view's last frame as a PNG file named after PNGNAME and on the clipboard, opaque or with
// the view's alpha kept.
TEST(GpuView, PicturesGoToAPngFileAndToTheClipboard) {
    QV_REQUIRE_GL();
    GlScene scene(40, 30);
    scene.start();
    clearWithRedCorner(functionsOf(*scene.view), 30, QColor(0, 255, 0, 128));
    const QImage opaque = SCREENSHOT(*scene.view);
    ASSERT_EQ(opaque.size(), QSize(40, 30));
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(opaque.pixel(1, 0), qRgb(0, 255, 0));
    const QImage kept = SCREENSHOT(*scene.view, true);
    EXPECT_TRUE(kept.hasAlphaChannel());
    // Alpha passes through a floating-point clear colour on its way to a byte, hence the tolerance
    // of 1.
    EXPECT_NEAR(qAlpha(kept.pixel(1, 0)), 128, 1);
    EXPECT_EQ(qAlpha(kept.pixel(0, 0)), 255);

    QTemporaryDir folder;
    const struct {
        const char* given;
        // The ending after the last dot is replaced by .png, or .png is added where there is none,
        // and no file may appear under the name that was given.
        const char* written;
    } names[] = {{"shot.bmp", "shot.png"}, {"plain", "plain.png"}, {"two.dots.jpg", "two.dots.png"}};
    for (const auto& n : names) {
        ASSERT_TRUE(SAVEBMP(folder.filePath(QLatin1String(n.given)), *scene.view, false)) << n.given;
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QLatin1String(n.given)))) << n.given;
        QImageReader reader(folder.filePath(QLatin1String(n.written)));
        EXPECT_EQ(reader.format(), "png") << n.written;
        // QImage compares the format as well as the pixels, so the picture read back is converted
        // first. PNG is lossless, which allows an exact comparison.
        EXPECT_EQ(reader.read().convertToFormat(QImage::Format_RGB32), opaque) << n.written;
    }

    // Emptied first, so that a picture already on the clipboard cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    SCREENTOCLIPBOARD(*scene.view, false);
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), opaque);
}

// The program of INITVERTFRAGX writes its colour through "FragColor", whatever else the
// fragment shader declares.
TEST(GpuView, TheSecondProgramBuilderBindsFragColorToOutputZero) {
    QV_REQUIRE_GL();
    GlScene scene(16, 16);
    scene.start();
    GlFunctions& gl = functionsOf(*scene.view);
    GLERRORSTR().clear();
    // Other is declared before FragColor and neither has a layout, so without a binding the linker
    // is free to give output 0 to Other. Such a binding counts only if it is made before the
    // program is linked.
    const GLuint program = INITVERTFRAGX(
        gl, "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n",
        "#version 330 core\nout vec4 Other;\nout vec4 FragColor;\n"
        "void main() { Other = vec4(0.0); FragColor = vec4(1.0); }\n");
    ASSERT_NE(program, 0u) << GLERRORSTR();
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_EQ(gl.glGetFragDataLocation(program, "FragColor"), 0);
    EXPECT_TRUE(GLERRORSTR().empty()) << GLERRORSTR();
    gl.glDeleteProgram(program);
}

TEST(GpuView, TheFirstErrorIsKept) {
    QV_REQUIRE_GL();
    GlScene scene(32, 32);
    scene.start();
    GlFunctions& gl = functionsOf(*scene.view);
    GLERRORSTR().clear();
    // Both fragment shaders use an undeclared name, which the compiler's log repeats. The checks
    // look for these names to tell which of the two errors was kept.
    INITVERTFRAG(gl, "", "#version 330 core\nout vec4 c;\nvoid main() { c = firstMistake; }\n");
    INITVERTFRAG(gl, "", "#version 330 core\nout vec4 c;\nvoid main() { c = secondMistake; }\n");
    EXPECT_EQ(GLERRORSTR().rfind("GLSL error ", 0), 0u) << GLERRORSTR();
    EXPECT_NE(GLERRORSTR().find("firstMistake"), std::string::npos) << GLERRORSTR();
    EXPECT_EQ(GLERRORSTR().find("secondMistake"), std::string::npos) << GLERRORSTR();
    GLERRORSTR().clear();
    // A negative size is an error GL defines as GL_INVALID_VALUE. It raises a known flag for
    // GETERROR, whose text joins the label, the number and the error's name.
    gl.glViewport(0, 0, -1, -1);
    GETERROR(gl, 123, "newShader");
    EXPECT_EQ(GLERRORSTR(), "GLSL error newShader123->GL_INVALID_VALUE");
    GLERRORSTR().clear();
}

TEST(GpuView, ShaderFilesThatCannotBeReadGiveTheBuiltInPair) {
    QV_REQUIRE_GL();
    GlScene scene(32, 32);
    std::vector<std::string> shown;
    // The sink is set before start(), so messages given during start-up are collected as well and
    // would fail the check that none was shown.
    scene.view->VOL().showMessage = [&](const std::string& m) { shown.push_back(m); };
    scene.start();
    // The first path cannot be opened. On Linux the second can be, but reading it from the start
    // fails, so both kinds of failure are covered.
    for (const std::string name : {"/nonexistent/Render.glsl", "/proc/self/mem"}) {
        ::testing::internal::CaptureStdout();
        scene.view->VOL().SETSHADER(name);
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find(name), std::string::npos) << console;
        // GL reports -1 for a uniform it cannot find, so locations of 0 or more show that a
        // working program is in place.
        EXPECT_GE(scene.view->VOL().MVPLOC, 0) << name;
        EXPECT_GE(scene.view->VOL().RAYDIRLOC, 0) << name;
    }
    EXPECT_TRUE(shown.empty());
    // A file with a broken fragment section: its error reaches the sink, once, and is emptied.
    const std::string brokenFile = ::testing::TempDir() + "broken.glsl";
    FILE* f = std::fopen(brokenFile.c_str(), "w");
    std::fputs("//frag\n#version 330 core\nout vec4 c;\nvoid main() { c = undefinedColour; }\n", f);
    std::fclose(f);
    scene.view->VOL().SETSHADER(brokenFile);
    // Asserted because the next line reads the first message.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("GLSL error ", 0), 0u) << shown[0];
    EXPECT_TRUE(GLERRORSTR().empty());
}

// The maximum over z of each column, sampled as the GPU samples the texture at the centre of
// each pixel of a square view over the whole box (linear between voxel centres, transparent
// outside).
std::vector<float> cpuMaximumProjection(const VolumeData& slot, int side) {
    // Rows and columns are both taken to be XDIM long, so the slot must be square in x and y.
    const int n = slot.XDIM;
    auto voxel = [&](int x, int y, int z) -> float {
        if (x < 0 || y < 0 || x >= n || y >= n) return 0;
        return slot.DATA(z, y, x);
    };
    std::vector<float> out(static_cast<size_t>(side) * side, 0);
    for (int py = 0; py < side; ++py)
        for (int px = 0; px < side; ++px) {
            // Turns a pixel centre into voxel coordinates, where whole numbers are voxel centres.
            // With side 128 and n 64, px = 32 gives 15.75: a quarter of voxel 15 and three
            // quarters of voxel 16, so 150 at the edge of a box of 200. v is flipped because
            // picture rows run downwards and y upwards.
            const float u = (px + 0.5f) / side * n - 0.5f, v = (1 - (py + 0.5f) / side) * n - 0.5f;
            const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
            const float fx = u - x0, fy = v - y0;
            float best = 0;
            // Between two slices the interpolated value changes linearly, so its maximum lies on a
            // slice and z needs no interpolation.
            for (int z = 0; z < slot.ZDIM; ++z) {
                const float value = (1 - fx) * (1 - fy) * voxel(x0, y0, z) + fx * (1 - fy) * voxel(x0 + 1, y0, z) +
                                    (1 - fx) * fy * voxel(x0, y0 + 1, z) + fx * fy * voxel(x0 + 1, y0 + 1, z);
                best = std::max(best, value);
            }
            out[static_cast<size_t>(py) * side + px] = best;
        }
    return out;
}

// The box seen straight down its z axis, filling the view, through the MIP file.
void lookStraightDownWithMip(GlScene& scene) {
    scene.view->VOL().setAzimuth(0);
    scene.view->VOL().setElevation(90);
    scene.view->VOL().setDistance(1.5f);  // half-extent 0.5: the box fills the view
    scene.view->VOL().SETSHADER(RESOURCEDIR() + "/MIP.glsl");
}

TEST(GpuView, MaximumProjectionChosenBeforeTheFirstPaint) {
    QV_REQUIRE_GL();
    // Two pixels to a voxel make the interpolation weights 0.25 and 0.75, which floats hold
    // exactly. Equal neighbours therefore give exactly 0 or 200, which the comparison below relies
    // on.
    constexpr int kSide = 128;
    GlScene scene(kSide, kSide);
    fillSlot(scene.state.VISUALVOL[0], 64, 64, 64, 1, brightBox);
    // fillSlot makes slices 2 mm thick; 1 mm makes the volume a cube, as cpuMaximumProjection
    // assumes.
    scene.state.VISUALVOL[0].ZMM = 1;
    scene.prepareGrey();
    // The shader is chosen before start(), so the choice has to last until the first paint.
    lookStraightDownWithMip(scene);
    scene.start();
    const QImage picture = scene.paint();
    const std::vector<float> expected = cpuMaximumProjection(scene.state.VISUALVOL[0], kSide);
    int close = 0;
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px) {
            const float want = expected[static_cast<size_t>(py) * kSide + px];
            const int got = grey(picture, px, py);
            if (std::fabs(got - want) <= 3) ++close;
            // Away from the box's edges the projection is exactly 0 or 200.
            if (want == 0 || want == 200) {
                ASSERT_NEAR(got, want, 1) << "at " << px << ", " << py;
            }
        }
    // At least 16220 of the 16384 pixels must be within 3, which leaves room for rounding and
    // sampling along the box's edges.
    EXPECT_GE(close, kSide * kSide * 99 / 100);
}

TEST(GpuView, VolumeBeyondTheTextureLimitIsDrawnHalved) {
    QV_REQUIRE_GL();
    GlScene scene(64, 64);
    fillSlot(scene.state.VISUALVOL[0], 64, 64, 64, 1, brightBox);
    scene.state.VISUALVOL[0].ZMM = 1;
    scene.prepareGrey();
    // The limit must be in place before the volume is uploaded. As 64 exceeds 40, each side is
    // halved to 32, while the box still covers the middle half of the view.
    scene.view->VOL().textureSizeLimit = 40;
    lookStraightDownWithMip(scene);
    ::testing::internal::CaptureStdout();
    scene.start();
    const QImage picture = scene.paint();
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("exceeds the 3D texture limit 40: drawn at 32x32x32"),
              std::string::npos);
    EXPECT_EQ(scene.view->VOL().SLICES, 32);
    EXPECT_EQ(grey(picture, 32, 32), 200);
    EXPECT_EQ(grey(picture, 4, 4), 0);
}

TEST(GpuView, TransparentVolumeShowsTheClearColourAndTheCube) {
    QV_REQUIRE_GL();
    // Nothing but the clear colour may show at a width of 240, while the orientation cube appears
    // at 250. The two cases at 250 differ only in the letters, so their yellow pixels can be
    // compared after the loop.
    struct Case {
        int width;
        bool letters;
        int expectedChanged;  // -1: some
    } cases[] = {{240, true, 0}, {250, true, -1}, {250, false, -1}};
    int yellowWithLetters = -1, yellowWithout = -1;
    for (const Case& c : cases) {
        GlScene scene(c.width, 600);
        scene.state.GCLEARCOLOR = {10, 20, 30, 255};
        scene.state.VPOpac[0] = 0;  // every voxel transparent
        fillSlot(scene.state.VISUALVOL[0], 16, 16, 16, 1, brightBox);
        scene.prepareGrey();
        scene.view->VOL().setAzimuth(0);
        scene.view->VOL().setElevation(-90);  // the cube face on
        scene.start();
        scene.view->VOL().GCUBE->SETISTEXT(c.letters);
        const QImage picture = scene.paint();
        int changed = 0, yellow = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                // Whatever differs from the clear colour counts as drawn, so a voxel that is not
                // fully transparent would show up outside the cube's corner.
                if (p == qRgb(10, 20, 30)) continue;
                ++changed;
                // Only inside the 10-pixel box centred 9 pixels from the left and the bottom.
                EXPECT_TRUE(x >= 4 && x < 14 && y >= 600 - 14 && y < 600 - 4) << x << ", " << y;
                if (qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) < qRed(p) / 2) ++yellow;
            }
        if (c.expectedChanged == 0) EXPECT_EQ(changed, 0) << c.width;
        else EXPECT_GT(changed, 50) << c.width;
        if (c.width == 250) (c.letters ? yellowWithLetters : yellowWithout) = yellow;
    }
    EXPECT_GT(yellowWithLetters, yellowWithout);
}

TEST(GpuView, PaintWithoutAVolumeLeavesThePicture) {
    QV_REQUIRE_GL();
    GlScene scene(40, 30);
    scene.volume->GPULOADDONE();  // the placeholder's RGBA is gone: nothing to upload
    scene.start();
    GlFunctions& gl = functionsOf(*scene.view);
    // Magenta is laid down between start() and paint(), so a clear or a draw made by the paint
    // would replace it.
    gl.glClearColor(1, 0, 1, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    const QImage picture = scene.paint();
    EXPECT_EQ(scene.view->VOL().INTENSITYTEXTURE3D, 0u);
    EXPECT_EQ(picture.pixel(20, 15), qRgb(255, 0, 255));
}

// Where the blob's centre should appear, in pixels from the top-left.
QPointF predicted(GlScene& scene, const TVec3& texturePoint) {
    RayCastPose pose;
    pose.pan = scene.state.PANPOS[0];
    pose.azimuth = scene.view->VOL().AZIMUTH();
    pose.elevation = scene.view->VOL().ELEVATION();
    pose.distance = scene.view->VOL().DISTANCE();
    pose.scale = scene.volume->SCALE();
    const int w = scene.view->width(), h = scene.view->height();
    // The pose is rebuilt from the view's and the scene's present values, so call this after
    // changing them. Dividing by W gives -1 to 1 across the view: in a view of 200 by 160, (0, 0)
    // is pixel position (100, 80). y is flipped as picture rows run downwards.
    const TVec4 clip = rayCastFrame(pose, w, h).modelViewProjection * VEC4(texturePoint, 1);
    return {(clip.X / clip.W + 1) / 2 * w, (1 - clip.Y / clip.W) / 2 * h};
}

// The mean position of the bright pixels, weighted by their grey. Pixels of 60 or less are left
// out so that a faint surround cannot pull it away, and the 0.5 measures from pixel centres, as
// predicted does. With no bright pixel it returns (-1, -1).
QPointF brightCentroid(const QImage& picture) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (const int g = grey(picture, x, y); g > 60) {
                sx += (x + 0.5) * g;
                sy += (y + 0.5) * g;
                n += g;
            }
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

TEST(GpuView, BlobLandsWhereTheMatricesPutItAndPansRightAndDown) {
    QV_REQUIRE_GL();
    GlScene scene(200, 160);
    // The three coordinates differ and none is the middle, so a swapped or mirrored axis would
    // move the blob away from the prediction.
    const TVec3 centre(40, 20, 30);
    fillSlot(scene.state.VISUALVOL[0], 64, 64, 64, 1, [&](int32_t x, int32_t y, int32_t z, int32_t) {
        const float dx = x - centre.X, dy = y - centre.Y, dz = z - centre.Z;
        return int16_t(dx * dx + dy * dy + dz * dz <= 16 ? 250 : 0);
    });
    scene.prepareGrey();
    scene.view->VOL().SETSHADER(RESOURCEDIR() + "/MIP.glsl");
    scene.start();
    // Voxel centres lie half a voxel in: 40 becomes 40.5 / 64 = 0.633 in texture coordinates.
    const TVec3 texturePoint = (centre + 0.5f) / 64.0f;
    QPointF seen = brightCentroid(scene.paint());
    QPointF want = predicted(scene, texturePoint);
    EXPECT_NEAR(seen.x(), want.x(), 2);
    EXPECT_NEAR(seen.y(), want.y(), 2);
    const QPointF before = seen;
    scene.state.PANPOS[0] = {0.1f, 0.2f};
    seen = brightCentroid(scene.paint());
    want = predicted(scene, texturePoint);
    EXPECT_NEAR(seen.x(), want.x(), 2);
    EXPECT_NEAR(seen.y(), want.y(), 2);
    // 0.1 and 0.2 view units of ±0.6667 across the 160 rows: 12 and 24 pixels.
    EXPECT_NEAR(seen.x() - before.x(), 12, 2);
    EXPECT_NEAR(seen.y() - before.y(), 24, 2);
}

// The normals texture as bytes, x fastest.
std::vector<uint8_t> normals(GlScene& scene, int side) {
    GlFunctions& gl = functionsOf(*scene.view);
    // glGetTexImage copies the whole level whatever the buffer's size, so side must be the
    // texture's own side. A larger texture would be written past the end of the buffer.
    std::vector<uint8_t> bytes(static_cast<size_t>(side) * side * side * 4);
    gl.glBindTexture(GL_TEXTURE_3D, scene.view->VOL().GRADIENTTEXTURE3D);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

TEST(GpuView, NormalsPointOutOfASphere) {
    QV_REQUIRE_GL();
    GlScene scene(64, 64);
    constexpr int kSide = 64;
    constexpr float kRadius = 20, kCentre = 31.5f;
    fillSlot(scene.state.VISUALVOL[0], kSide, kSide, kSide, 1, [](int32_t x, int32_t y, int32_t z, int32_t) {
        const float dx = x - kCentre, dy = y - kCentre, dz = z - kCentre;
        return int16_t(std::sqrt(dx * dx + dy * dy + dz * dz) <= kRadius ? 200 : 0);
    });
    scene.state.VISUALVOL[0].ZMM = 1;
    scene.prepareGrey();
    scene.start();
    const std::vector<uint8_t> n = normals(scene, kSide);
    int surface = 0, outward = 0;
    for (int z = 0; z < kSide; ++z)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const TVec3 r(x - kCentre, y - kCentre, z - kCentre);
                // Keeps the shell within one voxel of the sphere's surface, about 4π * 20² * 2 or
                // 10000 voxels. The assertion after the loops makes sure the percentage is not
                // taken of next to nothing.
                if (std::fabs(r.LENGTH() - kRadius) > 1) continue;
                const uint8_t* t = &n[((static_cast<size_t>(z) * kSide + y) * kSide + x) * 4];
                // Each byte stores a component from -1 to 1 as 0 to 255, so it is stretched back
                // before use.
                const TVec3 direction(t[0] / 255.0f * 2 - 1, t[1] / 255.0f * 2 - 1, t[2] / 255.0f * 2 - 1);
                ++surface;
                // A dot product of 0.9 between unit vectors allows about 26 degrees off the true
                // radius.
                if (direction.NORMALIZE().DOT(r.NORMALIZE()) > 0.9f) ++outward;
            }
    ASSERT_GT(surface, 1000);
    EXPECT_GE(outward, surface * 95 / 100) << outward << " of " << surface;
}

TEST(GpuView, UniformVolumeHasNoGradientInside) {
    QV_REQUIRE_GL();
    GlScene scene(32, 32);
    constexpr int kSide = 16;
    fillSlot(scene.state.VISUALVOL[0], kSide, kSide, kSide, 1, [](int32_t, int32_t, int32_t, int32_t) { return int16_t{100}; });
    scene.state.VISUALVOL[0].ZMM = 1;
    scene.prepare(0, 255);
    scene.start();
    const std::vector<uint8_t> n = normals(scene, kSide);
    // Three voxels in: the two passes reach 1.9 voxels outwards, and the faces meet the
    // transparent border.
    for (int z = 3; z < kSide - 3; ++z)
        for (int y = 3; y < kSide - 3; ++y)
            for (int x = 3; x < kSide - 3; ++x) {
                const uint8_t* t = &n[((static_cast<size_t>(z) * kSide + y) * kSide + x) * 4];
                ASSERT_EQ(t[3], 0) << x << "," << y << "," << z;
                // No byte can hold 127.5, the code of a zero component, so both 127 and 128 are
                // accepted.
                for (int c = 0; c < 3; ++c) ASSERT_NEAR(t[c], 127.5, 1) << "no NaN: the middle direction";
            }
}

}  // namespace
}  // namespace qv::gpu
