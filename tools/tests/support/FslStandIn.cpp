/*
 * Prepares application folders for tests, either with links to the build's own programs or with
 * copies of one Python script that plays several FSL tools. Tests and script talk through files
 * beside the script: a test writes a tool's ".mode" file before a run, and the script leaves its
 * arguments in ".argv" and ".runs" and its environment in ".env". The reading functions split
 * those records at the NUL bytes that separate the entries.
 */
#include "support/FslStandIn.h"

#include <fstream>

#include "support/FreshFolder.h"

namespace qv::test {

BuiltToolsApp::BuiltToolsApp(const std::vector<std::string>& tools) {
    std::filesystem::create_directories(root / "bin");
    // A link can be made to a program that does not exist, so a tool that was not built shows up
    // only when it is run.
    for (const std::string& tool : tools)
        std::filesystem::create_symlink(std::filesystem::path(QV_APP_BIN_DIR) / tool, root / "bin" / tool);
    settings.appFolder = root.path().string() + "/";
}

namespace {

// Debian's interpreter, named in full: the first python3 on PATH may be another one, and the
// tools get a PATH of their own anyway.
const char* const kScript = R"PY(#!/usr/bin/python3
import gzip, os, struct, sys, time

here = os.path.dirname(os.path.abspath(__file__))
tool = os.path.basename(sys.argv[0])
args = sys.argv[1:]
with open(os.path.join(here, tool + '.argv'), 'wb') as f:
    f.write(b'\0'.join(a.encode() for a in args))
# Every run, one line each, in one append: runs side by side do not mix.
log = os.open(os.path.join(here, tool + '.runs'), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
os.write(log, b'\0'.join(a.encode() for a in args) + b'\n')
os.close(log)
# The environment as the process received it (Python may add locale entries to os.environ).
with open('/proc/self/environ', 'rb') as src, open(os.path.join(here, tool + '.env'), 'wb') as f:
    f.write(src.read())
mode = 'ok'
try:
    mode = open(os.path.join(here, tool + '.mode')).read().strip()
except OSError:
    pass
if mode == 'chatty':
    line = 'x' * 99 + '\n'
    for _ in range(20000):
        sys.stdout.write(line)
        sys.stderr.write(line)
    sys.stdout.flush()
if mode == 'hang':
    time.sleep(60)
if mode == 'fail':
    sys.exit(3)
if mode == 'nooutput':
    sys.exit(0)

def read_analyze(img):
    hdr = open(img[:-4] + '.hdr', 'rb').read()
    dims = struct.unpack_from('<8h', hdr, 40)
    n = dims[1] * dims[2] * dims[3] * max(dims[4], 1)
    data = struct.unpack('<%dh' % n, open(img, 'rb').read())
    return dims, list(data)

def write_nifti(path, dims, code, fmt, values):
    hdr = bytearray(348)
    struct.pack_into('<i', hdr, 0, 348)
    struct.pack_into('<8h', hdr, 40, *dims)
    struct.pack_into('<hh', hdr, 70, code, struct.calcsize(fmt) * 8)
    struct.pack_into('<f', hdr, 108, 352.0)
    hdr[344:348] = b'n+1\0'
    body = bytes(hdr) + bytes(4) + struct.pack('<%d%s' % (len(values), fmt), *values)
    if mode == 'truncated':
        body = body[:len(body) // 2]
    if mode == 'notgzip':
        open(path, 'wb').write(body)
    else:
        with gzip.open(path, 'wb') as f:
            f.write(body)

def stem(name):
    return name[:-4] if name.endswith('.img') or name.endswith('.hdr') else name

if tool == 'bet':
    dims, data = read_analyze(args[0])
    out = list(dims)
    if mode == 'wrongsize':
        out[1] += 1
        data += [0] * (out[1] * out[2] * out[3] * max(out[4], 1) - len(data))
    if mode == 'int16':
        write_nifti(stem(args[1]) + '.nii.gz', out, 4, 'h', data)
    else:
        write_nifti(stem(args[1]) + '.nii.gz', out, 16, 'f', [v + 0.5 if v else 0.0 for v in data])
    if '-m' in args:
        write_nifti(stem(args[1]) + '_mask.nii.gz', out, 4, 'h', [1 if v else 0 for v in data])
elif tool in ('flirt', 'fslmaths', 'convert_xfm', 'fast', 'cluster'):
    # Stand-in results: the file names the tools write, placeholder bytes.
    def image(name, suffix=''):
        for ext in ('.nii.gz', '.nii', '.hdr', '.img'):
            if name.endswith(ext):
                name = name[:-len(ext)]
                break
        size = 100 if mode == 'small' else 40000
        kinds = ['.hdr', '.img'] if os.environ.get('FSLOUTPUTTYPE') == 'NIFTI_PAIR' else ['.nii.gz']
        for kind in kinds:
            open(name + suffix + kind, 'wb').write(bytes(size))
    def after(option):
        return args[args.index(option) + 1]
    if tool == 'flirt':
        image(after('-out'))
        if '-omat' in args:
            open(after('-omat'), 'w').write('1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n')
    elif tool == 'fslmaths':
        image(args[-1])
    elif tool == 'convert_xfm':
        open(after('-omat'), 'w').write('1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n')
    elif tool == 'fast':
        image(args[-1], '_seg')
    else:
        image(after('-o'))
elif tool == 'mcflirt':
    dims, data = read_analyze(args[args.index('-in') + 1])
    phase = dims[1] * dims[2] * dims[3]
    phases = [data[i:i + phase] for i in range(0, len(data), phase)]
    out = list(dims)
    if mode == 'wrongsize':
        out[4] += 1
        phases.append(phases[0])
    write_nifti(stem(args[args.index('-o') + 1]) + '.nii.gz', out, 4, 'h', [v for p in reversed(phases) for v in p])
)PY";

// NUL can separate the entries because no argument or environment entry can contain one. "a", NUL,
// "b" gives two parts, and a NUL between two others gives an empty part.
std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // A NUL at the very end closes the last part instead of opening an empty one;
        // /proc/self/environ ends its entries that way.
        if (end == std::string::npos || end + 1 == text.size()) break;
        start = end + 1;
    }
    return parts;
}

}  // namespace

// One script text serves all seven names, since it picks its role from the file name it was
// started under. It finds its mode and record files by its own folder, so separate bin folders do
// not affect each other.
void installFslStandIns(const std::filesystem::path& binFolder) {
    std::filesystem::create_directories(binFolder);
    for (const char* tool : {"bet", "mcflirt", "flirt", "fslmaths", "convert_xfm", "fast", "cluster"}) {
        writeWholeFile(binFolder / tool, kScript);
        // The script is started through its first line, which needs the execute permission.
        std::filesystem::permissions(binFolder / tool, std::filesystem::perms::owner_all);
    }
}

// The folder must exist already, because writing creates no folders and reports no failure. A mode
// holds for every later run of that tool until it is overwritten; with no mode file the script
// acts as "ok". For mcflirt "wrongsize" adds a phase rather than a column, and "truncated" halves
// the data before compression, so the gzip stream itself is intact.
void setStandInMode(const std::filesystem::path& binFolder, const std::string& tool, const std::string& mode) {
    writeWholeFile(binFolder / (tool + ".mode"), mode);
}

// The script rewrites this record on each run. A run without arguments also gives an empty list;
// standInRuns tells it apart from no run at all.
std::vector<std::string> standInArguments(const std::filesystem::path& binFolder, const std::string& tool) {
    if (!std::filesystem::exists(binFolder / (tool + ".argv"))) return {};
    const auto text = readWholeFile(binFolder / (tool + ".argv"));
    return text.empty() ? std::vector<std::string>{} : splitAtNul(text);
}

std::vector<std::vector<std::string>> standInRuns(const std::filesystem::path& binFolder, const std::string& tool) {
    std::vector<std::vector<std::string>> runs;
    if (!std::filesystem::exists(binFolder / (tool + ".runs"))) return runs;
    const std::string text = readWholeFile(binFolder / (tool + ".runs"));
    // Each run is one line, and a run without arguments is an empty line that becomes an empty
    // list: "a", NUL, "b", line end, line end gives two runs, {a, b} and {}. Text after the last
    // line end is ignored. An argument holding a line break would be read as two runs.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        runs.push_back(end > start ? splitAtNul(text.substr(start, end - start)) : std::vector<std::string>{});
    return runs;
}

// Gives the last run's entries in the form NAME=value, as the process received them.
std::vector<std::string> standInEnvironment(const std::filesystem::path& binFolder, const std::string& tool) {
    if (!std::filesystem::exists(binFolder / (tool + ".env"))) return {};
    return splitAtNul(readWholeFile(binFolder / (tool + ".env")));
}

}  // namespace qv::test
