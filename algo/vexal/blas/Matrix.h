#pragma once

#include <iosfwd>

namespace vexal {

class Vector;
struct MatrixPrivate;

// Float32 matrix that always owns its block; each row is a run of zero-filled
// groups of four, reached through the row table (element (i, j) is data()[i][j]).
class Matrix {
public:
    Matrix(int numrows, int numcols);
    ~Matrix();
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    int numRows() const;
    int numColumns() const;
    float** data();
    const float* const* data() const;

    float get(int i, int j) const;
    void set(int i, int j, float value);
    void viewRow(int i, Vector* row);
    void fill(float value);

    void fromInterleaved(const float* src);
    void toInterleaved(float* dst) const;

    void write(std::ostream& out) const;
    void read(std::istream& in);

    void checkSameSize(const Matrix* another) const;

private:
    MatrixPrivate* pp;
};

}  // namespace vexal
