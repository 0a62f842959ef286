/*
 * Collects the file IDs of the IMAGE records in a DICOMDIR. One DirWalk steps over the preamble,
 * learns the byte order and the presence of VRs from the meta group, then walks the data set.
 * There dataSet and items call each other, the first for the elements of an item, the second for
 * the items of a sequence. They share one file position, so each must consume exactly what it was
 * given. The encoding flags must be settled before the first element of the data set is read. A
 * failure ends the walk.
 */
#include "common/DicomDirReader.h"

#include <cstdint>
#include <cstring>

#include "common/BoundedFile.h"
#include "common/ByteOrder.h"

namespace qv {

namespace {

// An element or item of this length states no size and runs until its end mark.
constexpr uint32_t kUndefined = 0xFFFFFFFFu;
constexpr int kMaxDepth = 16;             // records nest a sequence or two; more is a broken file
// Limits what text allocates, whatever length the file claims.
constexpr uint32_t kMaxFileIdBytes = 4096;

// Group in the high half, element in the low: (0004,1220) becomes 0x00041220.
constexpr uint32_t tagOf(uint16_t g, uint16_t e) { return (uint32_t(g) << 16) | e; }
constexpr uint32_t kItem = tagOf(0xFFFE, 0xE000);
constexpr uint32_t kItemEnd = tagOf(0xFFFE, 0xE00D);
constexpr uint32_t kSequenceEnd = tagOf(0xFFFE, 0xE0DD);
constexpr uint32_t kRecordSequence = tagOf(0x0004, 0x1220);
constexpr uint32_t kRecordType = tagOf(0x0004, 0x1430);
constexpr uint32_t kFileId = tagOf(0x0004, 0x1500);
constexpr uint32_t kPixelData = tagOf(0x7FE0, 0x0010);
constexpr uint32_t kTransferSyntax = tagOf(0x0002, 0x0010);

// In explicit syntax these VRs have two reserved bytes and a 32-bit length, the others a 16-bit
// length. A wrong answer here shifts the reading of everything after the element.
bool isLongVR(const char* vr) {
    static const char* const longVRs[] = {"OB", "OW", "OF", "OD", "OL", "OV", "SQ", "UT", "UN", "UC", "UR", "SV", "UV"};
    for (const char* v : longVRs)
        if (vr[0] == v[0] && vr[1] == v[1]) return true;
    return false;
}

bool isVR(const uint8_t* p) { return p[0] >= 'A' && p[0] <= 'Z' && p[1] >= 'A' && p[1] <= 'Z'; }

// DICOM pads values to an even length, so IMAGE arrives as six bytes and would not match the
// comparison in items without this.
std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ') ++first;
    return s.substr(first);
}

struct Element {
    uint32_t tag = 0;
    char vr[2] = {0, 0};
    uint32_t length = 0;
};

struct Record {
    std::string type;
    std::string fileId;
};

class DirWalk {
public:
    explicit DirWalk(DicomDirListing& out) : out_(out) {}

    bool run(const std::string& path) {
        switch (f_.open(path)) {
            case BoundedFile::OpenStatus::Missing: return fail("File not found: " + path);
            case BoundedFile::OpenStatus::IoError: return fail("Unable to read " + path + ": " + f_.errorText());
            case BoundedFile::OpenStatus::Ok: break;
        }
        // The preamble's 128 bytes and the four of the mark make 132; a file without the mark is
        // read from its first byte.
        if (f_.size() >= 132 && f_.seek(128)) {
            const uint8_t* magic = f_.peek(4);
            if (magic && std::memcmp(magic, "DICM", 4) == 0)
                f_.skip(4);
            else
                f_.seek(0);
        }
        if (!readMeta()) return false;
        if (!dataSet(f_.size(), false, 0, nullptr) || f_.ioFailed()) return false;
        return sawRecords_ || fail("Not a DICOMDIR: no directory record sequence");
    }

private:
    bool fail(const std::string& why) {
        // The earliest message stays, so a later failure cannot hide the cause.
        if (out_.error.empty()) out_.error = why;
        return false;
    }
    bool truncated() { return fail(f_.ioFailed() ? "Unable to read the DICOMDIR: " + f_.errorText() : "The DICOMDIR ends early"); }

    bool read16(uint16_t& v) {
        uint8_t b[2];
        if (!f_.read(b, 2)) return false;
        v = loadValue<uint16_t>(b, little_);
        return true;
    }
    bool read32(uint32_t& v) {
        uint8_t b[4];
        if (!f_.read(b, 4)) return false;
        v = loadValue<uint32_t>(b, little_);
        return true;
    }

    // Leaves the position at the first byte of the value. Group FFFE has no VR even in explicit
    // syntax, hence its early return. An explicit SQ header takes 12 bytes, a CS header 8.
    bool header(Element& el) {
        uint16_t g = 0, e = 0;
        if (!read16(g) || !read16(e)) return false;
        el.tag = tagOf(g, e);
        el.vr[0] = el.vr[1] = 0;
        if (g == 0xFFFE || !explicit_) return read32(el.length);
        uint8_t vr[2];
        if (!f_.read(vr, 2)) return false;
        el.vr[0] = char(vr[0]);
        el.vr[1] = char(vr[1]);
        if (isLongVR(el.vr)) {
            uint16_t reserved = 0;
            return read16(reserved) && read32(el.length);
        }
        uint16_t shortLength = 0;
        if (!read16(shortLength)) return false;
        el.length = shortLength;
        return true;
    }

    bool text(uint32_t length, std::string& value) {
        // An overlong value is stepped over and leaves the string as it was, which still counts as
        // success; a record whose file ID is that long keeps it empty and is not listed.
        if (length > kMaxFileIdBytes) return f_.skip(length);
        value.assign(length, '\0');
        if (length > 0 && !f_.read(value.data(), length)) return false;
        value = trimmed(value);
        return true;
    }

    // The file meta group (always explicit little endian) and the transfer syntax it names.
    bool readMeta() {
        std::string syntax;
        const bool keepLittle = little_, keepExplicit = explicit_;
        little_ = true;
        explicit_ = true;
        bool sawMeta = false;
        for (;;) {
            // Peeking leaves the first element outside group 0002 unread, for dataSet to start
            // with.
            const uint8_t* p = f_.peek(6);
            if (!p || loadLE<uint16_t>(p) != 0x0002 || !isVR(p + 4)) break;
            Element el;
            if (!header(el) || el.length == kUndefined || !f_.contains(f_.position(), el.length)) return truncated();
            sawMeta = true;
            if (el.tag == kTransferSyntax) {
                if (!text(el.length, syntax)) return truncated();
            } else if (!f_.skip(el.length)) {
                return truncated();
            }
        }
        little_ = keepLittle;
        explicit_ = keepExplicit;
        while (!syntax.empty() && (syntax.back() == '.' || syntax.back() == ' ')) syntax.pop_back();
        if (syntax == "1.2.840.10008.1.2") {
            explicit_ = false;
        } else if (syntax == "1.2.840.10008.1.2.1") {
            explicit_ = true;
        } else if (syntax == "1.2.840.10008.1.2.2") {
            explicit_ = true;
            little_ = false;
        } else if (!sawMeta || syntax.empty()) {
            // No meta information: the first element tells whether a VR follows its tag.
            const uint8_t* p = f_.peek(6);
            // Explicit syntax has two capital letters here, such as CS; implicit syntax has the
            // low bytes of the length, so a length of 16 gives 0x10 0x00 and is no VR.
            explicit_ = p && isVR(p + 4);
        } else {
            return fail("Unsupported transfer syntax of the DICOMDIR: " + syntax);
        }
        return true;
    }

    // Elements up to end (defined length) or to the item's end mark.
    bool dataSet(uint64_t end, bool undefined, int depth, Record* record) {
        for (;;) {
            // A defined length must be met exactly; a position past it means that an inner length
            // disagrees with the outer one. With an undefined length, end is passed as 0 and not
            // looked at.
            if (!undefined && f_.position() >= end) return f_.position() == end || fail("A record runs past its item");
            if (undefined && f_.remaining() == 0) return truncated();
            Element el;
            if (!header(el)) return truncated();
            if (el.tag == kItemEnd) {
                if (undefined) return true;
                // Under a defined length the end mark has no effect, since the byte count decides.
                continue;
            }
            if (el.tag == kSequenceEnd || el.tag == kItem) return fail("Misplaced item in the DICOMDIR");
            // Implicit syntax shows no VR, so a sequence is known only by the record sequence's
            // tag or an undefined length; others are skipped whole as plain values.
            const bool sequence = explicit_ ? (el.vr[0] == 'S' && el.vr[1] == 'Q')
                                            : (el.tag == kRecordSequence || el.length == kUndefined);
            // Has to precede the sequence branch, which would parse the compressed bytes as
            // elements.
            if (el.tag == kPixelData && el.length == kUndefined) {
                if (!fragments()) return false;
                continue;
            }
            if (sequence || el.length == kUndefined) {
                // Bounds the recursion: the top level is depth 0, so sixteen nested sequences are
                // read and a seventeenth is refused.
                if (depth >= kMaxDepth) return fail("Sequences nested too deeply");
                const bool open = el.length == kUndefined;
                if (!open && !f_.contains(f_.position(), el.length)) return truncated();
                // Set before the items are read, so an empty record sequence still makes a valid
                // DICOMDIR with no images.
                if (el.tag == kRecordSequence && depth == 0) sawRecords_ = true;
                if (!items(open ? 0 : f_.position() + el.length, open, depth + 1)) return false;
                continue;
            }
            if (!f_.contains(f_.position(), el.length)) return truncated();
            // The record is null only at the top level, where these tags are skipped like others.
            if (record && el.tag == kRecordType) {
                if (!text(el.length, record->type)) return truncated();
            } else if (record && el.tag == kFileId) {
                if (!text(el.length, record->fileId)) return truncated();
            } else if (!f_.skip(el.length)) {
                return truncated();
            }
        }
    }

    // The items of a sequence; each item is one directory record (or a nested data set).
    bool items(uint64_t end, bool undefined, int depth) {
        for (;;) {
            if (!undefined && f_.position() >= end) return f_.position() == end || fail("An item runs past its sequence");
            Element el;
            if (!header(el)) return truncated();
            if (el.tag == kSequenceEnd) {
                if (undefined) return true;
                continue;
            }
            if (el.tag != kItem) return fail("Unexpected element in a sequence of the DICOMDIR");
            // A new record for each item keeps a nested item's type and file ID from overwriting
            // those of the item around it.
            Record record;
            const bool open = el.length == kUndefined;
            if (!open && !f_.contains(f_.position(), el.length)) return truncated();
            if (!dataSet(open ? 0 : f_.position() + el.length, open, depth, &record)) return false;
            // Tested once the item is complete, so the order of its elements does not matter; an
            // image nested in another is listed before it.
            if (record.type == "IMAGE" && !record.fileId.empty()) out_.imageFileIds.push_back(record.fileId);
        }
    }

    // Encapsulated pixel data of an icon: items of bytes up to the sequence end.
    bool fragments() {
        for (;;) {
            Element el;
            if (!header(el)) return truncated();
            if (el.tag == kSequenceEnd) return true;
            // Each fragment must state its length, as its bytes are skipped unparsed and cannot be
            // searched for an end.
            if (el.tag != kItem || el.length == kUndefined || !f_.skip(el.length)) return truncated();
        }
    }

    DicomDirListing& out_;
    BoundedFile f_;
    bool little_ = true;
    bool explicit_ = true;
    bool sawRecords_ = false;
};

}  // namespace

// Each call needs its own DirWalk, whose flags are not reset between runs. After a failure the
// listing keeps the file IDs found so far, so callers must check read before relying on them.
DicomDirListing readDicomDir(const std::string& path) {
    DicomDirListing listing;
    DirWalk walk(listing);
    listing.read = walk.run(path);
    return listing;
}

}  // namespace qv
