/*
 * Exercises TDMatrix and its free functions in four ways: against hand-worked values, against
 * numpy on the same input, by the exact text of the errors raised, and through files on disk. A
 * matrix is built from a flat row-by-row list and flattened back again, so most checks compare
 * plain vectors. The numpy test reads its reference numbers through a cursor that moves on with
 * each comparison, so the script's print order and the order of the checks must stay the same.
 * Another test holds a matrix fixed while its copies are written to, which pins down when shared
 * storage has to split.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "numerics/DynMatrix.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

// The values go in row by row and there must be exactly rows * cols of them. ARRAYTOMATRIX raises
// a DMatrixError otherwise, as three values for a 2x2 matrix do in the Messages test.
TDMatrix Make(uint32_t rows, uint32_t cols, const std::vector<double>& values) {
    TDMatrix m(rows, cols);
    ARRAYTOMATRIX(m, values);
    return m;
}

// The result carries no shape: a 2x3 and a 3x2 matrix with the same element sequence give equal
// vectors, so a test that cares about shape has to check NUMROWS and NUMCOLS as well.
std::vector<double> Values(const TDMatrix& m) { return {m.Elements().begin(), m.Elements().end()}; }

// Catches DMatrixError alone, so an exception of another type passes through and fails the running
// test. A call that raises nothing gives "(no error)", which then shows up in the failed
// comparison.
std::string Message(const std::function<void()>& f) {
    try {
        f();
    } catch (const DMatrixError& e) {
        return e.what();
    }
    return "(no error)";
}

// The prefix is glued to the name, so "missing/none.txt" points into a directory
// "dynmatrix_missing" that no test creates; the last test uses this to make opening fail.
std::string TempPath(const std::string& name) { return std::string(::testing::TempDir()) + "dynmatrix_" + name; }

// Binary mode keeps "\n" and "\r\n" as given on platforms that translate line ends. The stream is
// a temporary, so the file is flushed and closed when the statement ends, before a LOAD reads it.
void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DynMatrix, ConstructorsAndRowColumnOperations) {
    const TDMatrix inc = MINC(2, 3);
    EXPECT_EQ(Values(inc), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // The rows {0,1,2} and {3,4,5} become the rows {0,3}, {1,4} and {2,5}.
    const TDMatrix t = MTRAN(inc);
    EXPECT_EQ(t.NUMROWS(), 3u);
    EXPECT_EQ(Values(t), (std::vector<double>{0, 3, 1, 4, 2, 5}));
    EXPECT_EQ(Values(inc.T()), Values(t));
    EXPECT_EQ(Values(MHFLIP(inc)), (std::vector<double>{2, 1, 0, 5, 4, 3}));
    EXPECT_EQ(Values(MEYE(2)), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(Values(MONES(1, 2)), (std::vector<double>{1, 1}));
    EXPECT_EQ(Values(MZEROS(2, 1)), (std::vector<double>{0, 0}));
    EXPECT_EQ(Values(MDIAG(Make(1, 2, {7, 8}))), (std::vector<double>{7, 0, 0, 8}));
    const TDMatrix r = MRANDOM(20, 20);
    // The random values lie in the half-open range [0, 1), hence GE for the smallest and LT for
    // the largest of the 400.
    EXPECT_GE(MMIN(r), 0.0);
    EXPECT_LT(MMAX(r), 1.0);
    EXPECT_EQ(MMAX(inc), 5);
    EXPECT_EQ(MMIN(inc), 0);
    EXPECT_EQ(MMAXABS(Make(1, 3, {1, -9, 4})), 9);
    // The trace also works on a matrix that is not square: the diagonal of a 2x3 matrix has two
    // elements, here 0 and 4.
    EXPECT_EQ(MTRACE(inc), 4);
    EXPECT_EQ(Values(MGETDIAG(inc)), (std::vector<double>{0, 4}));
    EXPECT_EQ(Values(MFUNC(inc, [](double x) { return x * x; })), (std::vector<double>{0, 1, 4, 9, 16, 25}));
    EXPECT_EQ(Values(MCOLSUM(inc)), (std::vector<double>{3, 5, 7}));
    EXPECT_EQ(Values(MCOLSQUARESUM(inc)), (std::vector<double>{9, 17, 29}));
    EXPECT_EQ(Values(MROWSUM(inc)), (std::vector<double>{3, 12}));
    EXPECT_EQ(Values(MCOLMAX(Make(2, 2, {1, -5, 3, -7}))), (std::vector<double>{3, -5}));
    EXPECT_EQ(Values(MCOLMIN(Make(2, 2, {1, -5, 3, -7}))), (std::vector<double>{1, -7}));
    const TDMatrix c = Make(2, 2, {1, 10, 3, 30});
    // The column means are 2 and 20, and each is subtracted from its own column. The next check
    // shows that the argument itself keeps its values.
    EXPECT_EQ(Values(MCOLCENTER(c)), (std::vector<double>{-1, -10, 1, 10}));
    EXPECT_EQ(Values(c), (std::vector<double>{1, 10, 3, 30}));
    // The arguments are first row, first column, last row and last column, with both ends
    // included. Rows 1 to 2 and columns 1 to 2 of a 3x4 count give 5, 6 and 9, 10.
    EXPECT_EQ(Values(MCROP(MINC(3, 4), 1, 1, 2, 2)), (std::vector<double>{5, 6, 9, 10}));
    EXPECT_EQ(Values(MONECOL(inc, 1)), (std::vector<double>{1, 4}));
    EXPECT_EQ(Values(MONEROW(inc, 1)), (std::vector<double>{3, 4, 5}));
    // The 2x1 stamp lands with its top left element at row 1, column 2, so elements 5 and 8 of the
    // flat list change.
    EXPECT_EQ(Values(MSTAMP(MZEROS(3, 3), MONES(2, 1), 1, 2)), (std::vector<double>{0, 0, 0, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(Values(MSTAMPROW(MZEROS(2, 2), MONES(1, 2), 1)), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(Values(MSTAMPCOL(MZEROS(2, 2), MONES(2, 1), 0)), (std::vector<double>{1, 0, 1, 0}));
    // The tolerance is an absolute bound on the difference: a shift of 1e-9 is within 1e-8, one of
    // 1e-7 is not.
    EXPECT_TRUE(MISEQUAL(inc, inc + 1e-9, 1e-8));
    EXPECT_FALSE(MISEQUAL(inc, inc + 1e-7, 1e-8));
    EXPECT_FALSE(MISEQUAL(inc, t, 1));
}

TEST(DynMatrix, OperatorsPowersAndConvolutionAgainstNumpy) {
    const std::vector<double> av = test::RandomNormal(12, 1), bv = test::RandomNormal(12, 2), sv = test::RandomNormal(9, 3);
    const TDMatrix a = Make(3, 4, av), b = Make(4, 3, bv), s = Make(3, 3, sv);
    // Python gets a, b and s as one run of 12 + 12 + 9 numbers and cuts it at fixed positions. It
    // prints with repr, whose digits read back to the same double, so the text form costs no
    // accuracy.
    const std::vector<double> ref = test::ParseNumbers(test::RunPython(
        "import sys, numpy as np\n"
        "v = np.array([float(t) for t in sys.stdin.read().split()])\n"
        "a = v[:12].reshape(3, 4); b = v[12:24].reshape(4, 3); s = v[24:].reshape(3, 3)\n"
        "out = [a @ b, a + b.T, a - b.T, -a, 2.5 - a, a * b.T, np.linalg.matrix_power(s, 5),\n"
        "       np.linalg.matrix_power(s, -3), np.linalg.inv(s)]\n"
        "conv = np.array([np.convolve(a[i], b[j]) for i in range(3) for j in range(4)])\n"
        "for m in out + [conv]:\n"
        "    for x in m.ravel(): print(repr(float(x)))\n",
        test::FormatNumbers(av) + test::FormatNumbers(bv) + test::FormatNumbers(sv)));
    std::size_t at = 0;
    // Each call takes the next rows * cols reference numbers and moves the cursor on, so calls
    // must follow the order of the script's out list, then conv. The bound tol * (1 + largest
    // wanted value) acts as an absolute one for small results and a relative one for large; a tol
    // of 0 asks for exact equality.
    auto expect = [&](const TDMatrix& got, uint32_t rows, uint32_t cols, double tol, const char* what) {
        EXPECT_EQ(got.NUMROWS(), rows) << what;
        EXPECT_EQ(got.NUMCOLS(), cols) << what;
        const std::vector<double> want(ref.begin() + static_cast<long>(at), ref.begin() + static_cast<long>(at + rows * cols));
        at += rows * cols;
        EXPECT_LE(test::MaxAbsDiff(Values(got), want), tol * (1 + test::MaxAbs(want))) << what;
    };
    // One 3x3 product, five 3x4 results, three 3x3 results and twelve convolutions of length 6
    // make 168 numbers. It has to be an ASSERT, since the cursor would otherwise run past the end
    // of a short reply.
    ASSERT_EQ(ref.size(), 9u + 12 * 5 + 9 * 3 + 12 * 6);
    expect(a * b, 3, 3, 1e-15, "product");
    expect(a + MTRAN(b), 3, 4, 1e-15, "sum");
    expect(a - b.T(), 3, 4, 1e-15, "difference");
    expect(-a, 3, 4, 0, "negation");
    expect(2.5 - a, 3, 4, 1e-15, "scalar difference");
    expect(MELEMENTMULT(a, b.T()), 3, 4, 1e-15, "element-wise product");
    expect(MPOW(s, 5), 3, 3, 1e-13, "fifth power");
    expect(MPOW(s, -3), 3, 3, 1e-10, "inverse cubed");
    const std::size_t inverseAt = at;
    expect(MINV(s), 3, 3, 1e-12, "inverse");
    // Goes back nine numbers so that the second inversion routine is held against the same
    // reference inverse.
    at = inverseAt;
    expect(MINV_FAST(s), 3, 3, 1e-12, "fast inverse");
    // Each row of a is convolved with each row of b, in the order i * 4 + j. Lengths 4 and 3 give
    // 4 + 3 - 1 = 6 columns.
    expect(MCONV(a, b), 12, 6, 1e-15, "convolution");
    EXPECT_TRUE(MISEQUAL(MPOW(MEYE(3), 0), MEYE(3), 0));
    EXPECT_TRUE(MISEQUAL(MPOW(s, -1), MINV(s), 0));
    // These identities hold to the last bit, so the tolerance is 0: x + x and 2x are the same
    // double, and x - 1 and -(1 - x) round alike.
    EXPECT_TRUE(MISEQUAL(MADD(a, a), 2.0 * a, 0));
    EXPECT_TRUE(MISEQUAL(a + 1.0, 1.0 + a, 0));
    EXPECT_TRUE(MISEQUAL(a * 3.0, 3.0 * a, 0));
    EXPECT_TRUE(MISEQUAL(a - 1.0, -(1.0 - a), 0));
    // Larger inverses: M·M⁻¹ = I.
    for (uint32_t n : {5u, 12u}) {
        const TDMatrix m = Make(n, n, test::RandomNormal(static_cast<int32_t>(n * n), 50 + n));
        EXPECT_TRUE(MISEQUAL(m * MINV(m), MEYE(n), 1e-12)) << n;
        EXPECT_TRUE(MISEQUAL(MINV_FAST(m) * m, MEYE(n), 1e-12)) << n;
    }
}

TEST(DynMatrix, Messages) {
    const TDMatrix a = MINC(2, 3), b = MINC(3, 2), sq = MINC(2, 2);
    struct Case {
        // The lambdas hold references to the matrices above, so the table must not outlive them.
        std::function<void()> call;
        std::string message;
    };
    // In {1,2,2,4} one row is twice the other, so elimination leaves a pivot of 0; the 4e-15 in
    // the message is 1e-15 times the largest element, 4. For crossed crop bounds the message gives
    // last - first + 1, a signed count: rows 1 to 0 give 0, columns 2 to 0 give -1.
    const std::vector<Case> cases = {
        {[&] { (void)(a + b); }, "Cannot add matrix (2,3) with matrix (3,2)"},
        {[&] { (void)(a - b); }, "Cannot subtract matrix (2,3) with matrix (3,2)"},
        {[&] { (void)(a * a); }, "Cannot multiply matrix (2,3) with matrix (2,3)"},
        {[&] { (void)MELEMENTMULT(a, b); }, "Cannot Element-wise mutiply matrix (2,3) with matrix (3,2)"},
        {[&] { (void)MINV(a); }, "Cannot invert non-square matrix"},
        {[&] { (void)MINV_FAST(a); }, "Cannot invert non-square matrix"},
        {[&] { (void)MINV(Make(2, 2, {1, 2, 2, 4})); }, "Singular matrix: Pivot is 0, max element = 4e-15"},
        {[&] { (void)MINV_FAST(Make(2, 2, {1, 2, 2, 4})); }, "Singular matrix: Pivot is 0"},
        // A zero matrix has a zero tolerance: still singular, not a division by zero.
        {[&] { (void)MINV(MZEROS(2, 2)); }, "Singular matrix: Pivot is 0, max element = 0"},
        {[&] { (void)MINV_FAST(MZEROS(3, 3)); }, "Singular matrix: Pivot is 0"},
        {[&] { (void)sq.GETV(2, 0); }, "Invalid (row,col) value. Matrix is (2,2), element required is (2,0)"},
        {[&] {
             // sq is const, so the write goes to a copy; column 5 of a two-column matrix is
             // refused with an error.
             TDMatrix c = sq;
             c.SETV(0, 5, 1);
         },
         "Invalid (row,col) value. Matrix is (2,2), element required is (0,5)"},
        {[&] { (void)MCROP(a, 0, 0, 2, 1); }, "Invalid number of rows/cols:2/1"},
        {[&] { (void)MCROP(a, 0, 0, 1, 3); }, "Invalid number of rows/cols:1/3"},
        // Crossed bounds: no count, not a wrapped one.
        {[&] { (void)MCROP(a, 1, 0, 0, 1); }, "Invalid number of rows/cols:0/2"},
        {[&] { (void)MCROP(a, 0, 2, 1, 0); }, "Invalid number of rows/cols:2/-1"},
        {[&] { (void)MSTAMP(a, MONES(2, 2), 1, 0); }, "Matrix(2,2) does not fit im matrix(2,3)!"},
        {[&] {
             TDMatrix c = sq;
             ARRAYTOMATRIX(c, std::vector<double>{1, 2, 3});
         },
         "Const Array size does not match Matrix size"},
        {[&] {
             uint32_t r, c;
             TDMatrix().TESTDATA(r, c);
         },
         "Invalid matrix: nil data"},
        {[&] {
             uint32_t r, c;
             TDMatrix(0, 3).TESTDATA(r, c);
         },
         "Invalid number of rows:0"},
        {[&] {
             uint32_t r, c;
             TDMatrix(2, 0).TESTDATA(r, c);
         },
         "Invalid number of columns:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Message(c.call), c.message);
    // UGETV answers 0 outside the matrix, where GETV raises the error listed in the table.
    EXPECT_EQ(sq.UGETV(2, 0), 0.0);
    EXPECT_TRUE(sq.ISGOOD());
    EXPECT_FALSE(TDMatrix().ISGOOD());
    EXPECT_FALSE(TDMatrix(0, 2).ISGOOD());
}

TEST(DynMatrix, WritesNeverShowThroughCopies) {
    const TDMatrix a = MINC(2, 2);
    TDMatrix b = a;
    // The copy starts on the same storage as a. Each block below writes through a different route,
    // and a must still read 0, 1, 2, 3 afterwards, so each route has to split the storage before
    // it writes.
    EXPECT_TRUE(b.SharesStorageWith(a));
    b.SETV(0, 0, 9);
    EXPECT_EQ(a.GETV(0, 0), 0);
    TDMatrix c = a;
    c.USETV(1, 1, 9);
    EXPECT_EQ(a.GETV(1, 1), 3);
    TDMatrix d = a;
    // Once a raw pointer is handed out the class cannot see what is written through it, so the
    // storage has to be split by the time GETPOINTER returns.
    d.GETPOINTER()[1] = 9;
    EXPECT_EQ(a.GETV(0, 1), 1);
    // A matrix filled from an array does not write into the storage it shared.
    TDMatrix e = a;
    ARRAYTOMATRIX(e, std::vector<double>{5, 6, 7, 8});
    EXPECT_EQ(Values(a), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(Values(e), (std::vector<double>{5, 6, 7, 8}));
    // Resizing keeps elements in storage order and fills with zeros.
    TDMatrix f = a;
    // Going from 2x2 to 3x2 keeps the column count, so the old rows stay in place and the new
    // third row is the zeros.
    f.SETSIZE(3, 2);
    EXPECT_EQ(Values(f), (std::vector<double>{0, 1, 2, 3, 0, 0}));
    EXPECT_EQ(Values(a), (std::vector<double>{0, 1, 2, 3}));
}

TEST(DynMatrix, SaveAndLoad) {
    const std::string path = TempPath("round.txt");
    TDMatrix m = Make(2, 3, {1.5, -0.1, 1e-300, 0, 123456789.125, -2.5e200});
    m.SAVE(path);
    const std::string text = ReadFile(path);
    // A number takes 24 characters, a sign or blank, 17 significant digits and a three-digit
    // exponent, and a blank follows it: two numbers make 50. Seventeen digits are enough to bring
    // any double back exactly, which is why -0.1 shows a trailing 1 and why the loaded values can
    // be compared with ==.
    EXPECT_EQ(text.substr(0, 50), " 1.5000000000000000E+000 -1.0000000000000001E-001 ");
    EXPECT_NE(text.find(" 0.0000000000000000E+000 "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    TDMatrix back;
    back.LOAD(path);
    EXPECT_EQ(back.NUMROWS(), 2u);
    EXPECT_EQ(back.NUMCOLS(), 3u);
    EXPECT_EQ(Values(back), Values(m));
    const TDMatrix inc = MINC(2, 3);
    inc.SAVE(path);
    // back still holds the first matrix here, so loading has to replace old contents.
    back.LOAD(path);
    EXPECT_TRUE(MISEQUAL(back, inc, 0));

    struct Case {
        const char* contents;
        uint32_t rows, cols;
        std::vector<double> values;
    };
    // The row count comes from the lines, without trailing blank ones, and the column count is the
    // amount of numbers divided by it. In the last case four numbers over two lines give 2x2,
    // although the lines hold three and one.
    const std::vector<Case> cases = {
        {"1 2\n3 4\n", 2, 2, {1, 2, 3, 4}},
        // No final line end, trailing blank lines, tabs and carriage returns.
        {"1 2\n3 4", 2, 2, {1, 2, 3, 4}},
        {"1 2\r\n3 4\r\n\r\n\n  \n", 2, 2, {1, 2, 3, 4}},
        {"1\t2 3\n-4.5e1 +5 .5\n", 2, 3, {1, 2, 3, -45, 5, 0.5}},
        // Where the line breaks fall does not matter, only the count per line on average.
        {"1 2 3\n4\n", 2, 2, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.contents);
        TDMatrix l;
        l.LOAD(path);
        EXPECT_EQ(l.NUMROWS(), c.rows) << c.contents;
        EXPECT_EQ(l.NUMCOLS(), c.cols) << c.contents;
        EXPECT_EQ(Values(l), c.values) << c.contents;
    }
    for (const char* bad : {"", "\n\n", "1 2\n3\n"}) {
        WriteFile(path, bad);
        // The 1x1 matrix must still hold its 0 after the refusal, so LOAD may not touch the matrix
        // before the file has proved good. "1 2\n3\n" is refused because three numbers do not
        // divide over two lines.
        TDMatrix l = MINC(1, 1);
        EXPECT_EQ(Message([&] { l.LOAD(path); }), "File: " + path + " Bad file format: can not load matrix") << bad;
        EXPECT_EQ(Values(l), (std::vector<double>{0}));
    }
    WriteFile(path, "1 2\n3 x\n");
    // Text that is not a number, like a path that cannot be opened, raises the standard stream
    // failure and not a DMatrixError, so callers have two exception types to handle.
    EXPECT_THROW(back.LOAD(path), std::ios_base::failure);
    EXPECT_THROW(back.LOAD(TempPath("missing/none.txt")), std::ios_base::failure);
    EXPECT_THROW(m.SAVE(TempPath("missing/none.txt")), std::ios_base::failure);
    // A matrix with no elements leaves an empty file and replaces what the path held before. LOAD
    // refuses such a file, as the "" case above shows, so an empty matrix does not make the round
    // trip.
    MZEROS(0, 0).SAVE(path);
    EXPECT_EQ(ReadFile(path), "");
}

}  // namespace
}  // namespace qv
