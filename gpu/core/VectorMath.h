#pragma once
// Single-precision vectors and the 4x4 matrix of the 3D views. Matrices follow OpenGL: stored
// column by column (M[column][row]), multiplying column vectors, so PTR() goes to a shader
// untransposed. Plain values: nothing allocates, and no comparison has a tolerance.
#include <array>
#include <functional>
#include <string>
#include <type_traits>

namespace qv::gpu {

// A = B exactly; false when either is NaN.
bool SAMEVALUE(float A, float B);

// What the three vector types share, over their components in storage order.
template <typename V, int N>
struct VectorOps {
    static constexpr int kSize = N;

    float GETCOMPONENT(int PINDEX) const { return self()[PINDEX]; }  // not range-tested
    void SETCOMPONENT(int PINDEX, float PVALUE) { self()[PINDEX] = PVALUE; }
    // Squares and sum in extended precision, rounded once to single.
    float SQUAREDLENGTH() const;
    float LENGTH() const;
    // Each component times 1 / LENGTH; the zero vector stays zero.
    V NORMALIZE() const;
    float DOT(const V& VEC) const;
    V NEGATE() const;
    std::string STR() const;  // "1,2.5,-3"
    void SHOW() const;        // STR on standard output

    friend bool operator==(const VectorOps&, const VectorOps&) = default;

private:
    const V& self() const { return static_cast<const V&>(*this); }
    V& self() { return static_cast<V&>(*this); }
};

struct TVec2 : VectorOps<TVec2, 2> {
    float X = 0, Y = 0;

    TVec2() = default;
    constexpr TVec2(float x, float y) : X(x), Y(y) {}
    constexpr explicit TVec2(float all) : X(all), Y(all) {}

    float& operator[](int i) { return i == 0 ? X : Y; }  // V[i]
    float operator[](int i) const { return i == 0 ? X : Y; }
    TVec2 CROSS(const TVec2& VEC) const;  // (y·v.x − x·v.y, x·v.y − y·v.x)

    friend bool operator==(const TVec2&, const TVec2&) = default;
};

struct TVec3 : VectorOps<TVec3, 3> {
    float X = 0, Y = 0, Z = 0;

    TVec3() = default;
    constexpr TVec3(float x, float y, float z) : X(x), Y(y), Z(z) {}
    constexpr explicit TVec3(float all) : X(all), Y(all), Z(all) {}

    float& operator[](int i) { return i == 0 ? X : i == 1 ? Y : Z; }
    float operator[](int i) const { return i == 0 ? X : i == 1 ? Y : Z; }
    // The same storage as colour and as angles.
    float& R() { return X; }
    float& G() { return Y; }
    float& B() { return Z; }
    float& PITCH() { return X; }
    float& YAW() { return Y; }
    float& ROLL() { return Z; }
    float R() const { return X; }
    float G() const { return Y; }
    float B() const { return Z; }
    float PITCH() const { return X; }
    float YAW() const { return Y; }
    float ROLL() const { return Z; }

    static constexpr TVec3 UP() { return {0, 1, 0}; }
    TVec2 XY() const { return {X, Y}; }
    TVec3 CROSS(const TVec3& VEC) const;

    friend bool operator==(const TVec3&, const TVec3&) = default;
};

struct TVec4 : VectorOps<TVec4, 4> {
    float X = 0, Y = 0, Z = 0, W = 0;

    TVec4() = default;
    constexpr TVec4(float x, float y, float z, float w) : X(x), Y(y), Z(z), W(w) {}
    constexpr explicit TVec4(float all) : X(all), Y(all), Z(all), W(all) {}

    float& operator[](int i) { return i == 0 ? X : i == 1 ? Y : i == 2 ? Z : W; }
    float operator[](int i) const { return i == 0 ? X : i == 1 ? Y : i == 2 ? Z : W; }
    float& R() { return X; }
    float& G() { return Y; }
    float& B() { return Z; }
    float& A() { return W; }
    float R() const { return X; }
    float G() const { return Y; }
    float B() const { return Z; }
    float A() const { return W; }

    TVec2 XY() const { return {X, Y}; }
    TVec3 XYZ() const { return {X, Y, Z}; }
    TVec4 CROSS(const TVec4& VEC) const;  // of X, Y, Z; W = 1

    friend bool operator==(const TVec4&, const TVec4&) = default;
};

extern template struct VectorOps<TVec2, 2>;
extern template struct VectorOps<TVec3, 3>;
extern template struct VectorOps<TVec4, 4>;

template <typename V>
concept GpuVector = std::is_same_v<V, TVec2> || std::is_same_v<V, TVec3> || std::is_same_v<V, TVec4>;

// Component by component between two vectors; with a scalar on the right, the scalar applied
// to every component.
template <GpuVector V, typename Op>
V eachComponent(const V& a, const V& b, Op op) {
    V r;
    for (int i = 0; i < V::kSize; ++i) r[i] = op(a[i], b[i]);
    return r;
}
template <GpuVector V, typename Op>
V eachComponent(const V& a, float s, Op op) {
    V r;
    for (int i = 0; i < V::kSize; ++i) r[i] = op(a[i], s);
    return r;
}
template <typename V, typename B>
concept VectorOperand = GpuVector<V> && (std::is_same_v<B, V> || std::is_arithmetic_v<B>);

template <typename V, typename B>
    requires VectorOperand<V, B>
V operator+(const V& a, const B& b) { return eachComponent(a, b, std::plus<float>()); }
template <typename V, typename B>
    requires VectorOperand<V, B>
V operator-(const V& a, const B& b) { return eachComponent(a, b, std::minus<float>()); }
template <typename V, typename B>
    requires VectorOperand<V, B>
V operator*(const V& a, const B& b) { return eachComponent(a, b, std::multiplies<float>()); }
template <typename V, typename B>
    requires VectorOperand<V, B>
V operator/(const V& a, const B& b) { return eachComponent(a, b, std::divides<float>()); }

constexpr TVec2 VEC2(float X, float Y) { return {X, Y}; }
constexpr TVec3 VEC3(float X, float Y, float Z) { return {X, Y, Z}; }
constexpr TVec3 VEC3(const TVec2& VEC, float Z) { return {VEC.X, VEC.Y, Z}; }
constexpr TVec4 VEC4(float X, float Y, float Z, float W) { return {X, Y, Z, W}; }
constexpr TVec4 VEC4(const TVec3& VEC, float W) { return {VEC.X, VEC.Y, VEC.Z, W}; }
constexpr TVec4 VEC4(const TVec2& VEC, float Z, float W) { return {VEC.X, VEC.Y, Z, W}; }
constexpr TVec2 V2(float X, float Y) { return VEC2(X, Y); }
constexpr TVec3 V3(float X, float Y, float Z) { return VEC3(X, Y, Z); }
constexpr TVec3 V3(const TVec2& VEC, float Z) { return VEC3(VEC, Z); }
constexpr TVec4 V4(float X, float Y, float Z, float W) { return VEC4(X, Y, Z, W); }
constexpr TVec4 V4(const TVec3& VEC, float W) { return VEC4(VEC, W); }
constexpr TVec4 V4(const TVec2& VEC, float Z, float W) { return VEC4(VEC, Z, W); }

struct TMat4 {
    std::array<std::array<float, 4>, 4> M{};  // M[column][row]

    TMat4() = default;
    constexpr explicit TMat4(float all) {
        for (auto& column : M) column.fill(all);
    }

    static TMat4 IDENTITY();
    static TMat4 DIAG(float TX, float TY, float TZ, float TI = 1);
    static TMat4 SCALE(float X, float Y, float Z);
    static TMat4 TRANSLATE(float TX, float TY, float TZ);
    static TMat4 TRANSLATE(const TVec3& PTRANSLATE);
    static TMat4 TRANSLATE(float TX, float TY, float TZ, float TW);
    static TMat4 ROTATEX(float ANGLE);  // radians
    static TMat4 ROTATEY(float ANGLE);
    static TMat4 ROTATEZ(float ANGLE);
    // About AXIS as given: an axis of length other than 1 also scales.
    static TMat4 ROTATE(float ANGLE, const TVec3& AXIS);
    // The 3x3 block of PMATRIX with M[3][3] = 1.
    static TMat4 ROTATE(const TMat4& PMATRIX);
    static TMat4 ORTHOGL(float LEFT, float RIGHT, float BOTTOM, float TOP, float ZNEAR, float ZFAR);  // depth -1..1
    static TMat4 ORTHO(float LEFT, float RIGHT, float BOTTOM, float TOP, float ZNEAR, float ZFAR);    // depth 0..1
    static TMat4 LOOKAT(const TVec3& EYE, const TVec3& CENTER, const TVec3& UP);
    // Perspective projections (FOVY in degrees) written into this matrix; a zero depth range,
    // field of view or aspect leaves it as it was.
    void PERSPECTIVE(float FOVY, float ASPECT, float ZNEAR, float ZFAR);    // depth 0..1
    void PERSPECTIVEGL(float FOVY, float ASPECT, float ZNEAR, float ZFAR);  // depth -1..1

    // Adjugate over determinant; a matrix whose determinant is exactly 0 comes back unchanged.
    TMat4 INVERSE() const;
    TMat4 TRANSPOSE() const;

    float GETCOMPONENT(int COLUMN, int ROW) const { return M[COLUMN][ROW]; }
    void SETCOMPONENT(int COLUMN, int ROW, float PVALUE) { M[COLUMN][ROW] = PVALUE; }
    const float* PTR() const { return &M[0][0]; }

    TVec4 COLUMN(int c) const { return {M[c][0], M[c][1], M[c][2], M[c][3]}; }
    void SETCOLUMN(int c, const TVec4& v);
    TVec4 RIGHT() const { return COLUMN(0); }
    TVec4 UP() const { return COLUMN(1); }
    TVec4 FORWARDS() const { return COLUMN(2); }
    TVec4 OFFSET() const { return COLUMN(3); }
    TVec4 TANGENT() const { return COLUMN(0); }
    TVec4 BITANGENT() const { return COLUMN(1); }
    TVec4 NORMAL() const { return COLUMN(2); }
    TVec4 TRANSLATION() const { return COLUMN(3); }

    // Four lines "[M[0][r],M[1][r],M[2][r],M[3][r]]" on standard output.
    void SHOW() const;

    friend bool operator==(const TMat4&, const TMat4&) = default;
};

inline TMat4 M4() { return TMat4::IDENTITY(); }

TMat4 operator*(const TMat4& A, const TMat4& B);  // A·B applies B first
TMat4 operator/(const TMat4& A, const TMat4& B);  // A * INVERSE(B)
TVec4 operator*(const TMat4& m, const TVec4& v);  // M·v
TVec4 operator*(const TVec4& v, const TMat4& m);  // v·M
TVec3 operator*(const TMat4& m, const TVec3& p);  // first three of M·(p, 1), no division
TVec3 operator*(const TVec3& p, const TMat4& m);  // p·M with the translation row M[c][3]
TMat4 operator+(const TMat4& a, const TMat4& b);
TMat4 operator-(const TMat4& a, const TMat4& b);
TMat4 operator+(const TMat4& m, float s);
TMat4 operator-(const TMat4& m, float s);
TMat4 operator*(const TMat4& m, float s);
TMat4 operator/(const TMat4& m, float s);
TMat4 operator+(float s, const TMat4& m);
TMat4 operator-(float s, const TMat4& m);
TMat4 operator*(float s, const TMat4& m);
TMat4 operator/(float s, const TMat4& m);

}  // namespace qv::gpu
