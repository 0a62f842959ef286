/*
 * Runs a header reader on files in a temporary folder and checks what it reports. readWith
 * collects the record, the flags and the printed text in a ReadOutcome, which expectOutcome
 * compares with the fields a case sets. sweepDamagedCopies instead derives many broken files from
 * a valid one and requires only that an accepted header describes data inside its file.
 */
#include "support/HeaderFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace qv::test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvhdrXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

// Creates missing folders, so name may contain a subpath, and replaces an existing file. The
// stream closes on return, before the caller opens the file.
std::string ScratchDir::write(const std::string& name, const std::string& bytes) const {
    const std::string full = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string ScratchDir::writeZeros(const std::string& name, int64_t size) const {
    const std::string full = write(name, "");
    // Growing the file fills it with zeros without building them in memory.
    std::filesystem::resize_file(full, static_cast<std::uintmax_t>(size));
    return full;
}

std::string captureStdout(const std::function<void()>& fn) {
    // Text buffered earlier must go to the real output, not into the capture.
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    std::string out;
    // A pipe holds a limited amount, so it is emptied while fn runs; otherwise a long output would
    // block fn.
    std::thread drain([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    });
    fn();
    // Buffered text must enter the pipe before the descriptor is restored. Restoring it closes the
    // last write end, without which the thread would never see the end of the data and join would
    // hang.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    drain.join();
    ::close(fds[0]);
    return out;
}

// The reader receives the outcome's own fileName and can change it; the later checks use the name
// it leaves.
ReadOutcome readWith(const ReaderCall& reader, const std::string& fileName) {
    ReadOutcome r;
    r.fileName = fileName;
    r.output = captureStdout([&] { reader(r.d, r.hdrOk, r.imageFormatOk, r.description, r.fileName); });
    return r;
}

// Both flags are compared in every call, the other fields only when the case sets them. The
// record's arrays count from 1, the expected ones from 0.
void expectOutcome(const ReadOutcome& r, const Expected& e, const std::string& label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(r.hdrOk, e.hdrOk);
    EXPECT_EQ(r.imageFormatOk, e.imageFormatOk);
    for (int i = 0; e.dim && i < 4; ++i) EXPECT_EQ(r.d.XYZDIM[i + 1], (*e.dim)[i]) << "XYZDIM[" << i + 1 << "]";
    for (int i = 0; e.mm && i < 3; ++i) EXPECT_DOUBLE_EQ(r.d.XYZMM[i + 1], (*e.mm)[i]) << "XYZMM[" << i + 1 << "]";
    for (int i = 0; e.origin && i < 3; ++i) EXPECT_EQ(r.d.XYZORI[i + 1], (*e.origin)[i]) << "XYZORI[" << i + 1 << "]";
    if (e.imageStart) { EXPECT_EQ(r.d.IMAGESTART, *e.imageStart); }
    if (e.bits) {
        EXPECT_EQ(r.d.ALLOCBITS_PER_PIXEL, *e.bits);
        EXPECT_EQ(r.d.STOREDBITS_PER_PIXEL, *e.bits);
    }
    if (e.littleEndian) { EXPECT_EQ(r.d.LITTLE_ENDIAN_, *e.littleEndian); }
    if (e.isFloat) { EXPECT_EQ(r.d.FLOAT, *e.isFloat); }
    if (e.output) { EXPECT_EQ(r.output, *e.output); }
    if (e.description) { EXPECT_EQ(r.description, *e.description); }
    if (e.fileNameEnd) {
        const std::string& end = *e.fileNameEnd;
        EXPECT_TRUE(r.fileName.size() >= end.size() && r.fileName.compare(r.fileName.size() - end.size(), end.size(), end) == 0)
            << r.fileName << " does not end with " << end;
    }
}

namespace {

// An accepted header must describe voxels that lie inside the file it names.
void expectDataInsideFile(const ReadOutcome& r, const std::string& what) {
    if (!(r.hdrOk && r.imageFormatOk)) return;
    // A double holds the product of four large dimensions, where an integer could overflow.
    double voxels = 1;
    for (int i = 1; i <= 4; ++i) {
        ASSERT_GE(r.d.XYZDIM[i], 1) << what;
        voxels *= r.d.XYZDIM[i];
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(r.fileName, ec);
    ASSERT_FALSE(ec) << what << ": " << r.fileName;
    // Rounded up because voxels can be single bits: 25 of them take 4 bytes.
    const double bytes = std::ceil(voxels * r.d.ALLOCBITS_PER_PIXEL * r.d.SAMPLESPERPIXEL / 8.0);
    EXPECT_GE(r.d.IMAGESTART, 0) << what;
    EXPECT_LE(r.d.IMAGESTART + bytes, static_cast<double>(size)) << what;
}

}  // namespace

void sweepDamagedCopies(const ScratchDir& dir, const std::string& name, const std::string& bytes,
                        const ReaderCall& reader) {
    std::vector<std::string> copies;
    // Truncations: every length near the start, then in steps through the whole file.
    const std::size_t step = bytes.size() / 97 + 1;
    // For a file of 14336 bytes the step is 148, so lengths 0 to 64 are all tried, then 212, 360
    // and so on.
    for (std::size_t len = 0; len < bytes.size(); len += (len < 64 ? 1 : step)) copies.push_back(bytes.substr(0, len));
    // Damage: single bytes replaced by a break, a blank, a form feed, 0xFF or a run of nines.
    const char marks[] = {'\n', ' ', '\f', '\xff', '\0'};
    for (std::size_t pos = 0; pos < bytes.size(); pos += step) {
        for (char m : marks) {
            std::string c = bytes;
            c[pos] = m;
            copies.push_back(c);
        }
        std::string nines = bytes;
        // Inserting shifts all that follows by 20 bytes, and twenty nines exceed the range of a
        // 64-bit integer.
        nines.insert(pos, "99999999999999999999");
        copies.push_back(nines);
    }
    // One capture for the whole sweep: the copies' complaints are not what is checked here.
    captureStdout([&] {
        for (std::size_t i = 0; i < copies.size(); ++i) {
            // A new outcome for each copy keeps values of one reading out of the next. The copies
            // share one file name, so each is checked before the next replaces it.
            ReadOutcome r;
            r.fileName = dir.write(name, copies[i]);
            reader(r.d, r.hdrOk, r.imageFormatOk, r.description, r.fileName);
            expectDataInsideFile(r, name + " copy " + std::to_string(i));
        }
    });
}

}  // namespace qv::test
