#pragma once
// The current path of a graphics state: the subpaths built by the path
// operators (m, l, c, v, y, re, h), read by the devices when they paint or
// clip. A move-to only records a pending start point; the subpath is opened
// by the next segment or close.

#include <cstdint>
#include <memory>
#include <vector>

#include "PDSubPath.h"
#include "qzObject.h"

class TqzPDPath : public TqzObject {
public:
    TqzPDPath() = default;

    void MoveTo(double X, double Y);
    // Segments go to the last subpath, opened first at the pending start
    // point when a move-to is pending. Without any subpath and without a
    // pending move-to, a subpath is opened at the last start point given
    // (the origin for a fresh path).
    void LineTo(double X, double Y);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Closes the last subpath (a pending move-to first becomes a subpath of
    // one point). A following LineTo without a new MoveTo continues that same
    // subpath. Closing an empty path does nothing.
    void Close();

    // A subpath exists or a move-to is pending.
    bool IsCurrentPoint() const { return FJustMoved || !FSubPathList.empty(); }
    // A subpath exists.
    bool IsPath() const { return !FSubPathList.empty(); }
    // The current point: the last point of the last subpath, or the pending
    // start point when no subpath follows it.
    double LastX() const;
    double LastY() const;
    // The subpath, nullptr outside the list.
    TqzPDSubPath* GetSubPath(int32_t Index) const;
    int32_t GetSubPathCount() const { return static_cast<int32_t>(FSubPathList.size()); }
    // A deep copy, pending start point included.
    std::unique_ptr<TqzPDPath> Copy() const;
    // Moves the subpaths of Path to the end of this path (Path is left
    // empty) and drops a pending move-to.
    void Append(TqzPDPath& Path);
    void AddOffset(double Dx, double Dy);

private:
    void OpenPending();

    bool FJustMoved = false;
    double FFirstX = 0;
    double FFirstY = 0;
    std::vector<std::unique_ptr<TqzPDSubPath>> FSubPathList;
};
