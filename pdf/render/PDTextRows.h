#pragma once
// Groups the text runs of a page into rows, top to bottom, for the line
// analysis. Runs that go left to right upright on the page share a row when
// their baselines agree (within a fifth of the smaller font's size); a
// smaller run set above or below the baseline beside a run of a row (a
// superscript or subscript: shifted by less than half that run's size, its
// height mostly within the run's) joins that row, marked as such, and takes
// the row run's y and height; rows side by side that share no stretch of x
// (columns whose lines are set on baselines of their own) make one row when
// their baselines lie less than half the smaller font's size apart. Runs
// turned on the page (at a right angle, upside down, a few degrees off,
// mirrored) share a row when they go the same way on one baseline, as
// upright ones do, however far down the page the line reaches, and take
// their scripts in as upright rows do, measured along their way. Other runs
// (whose text has no direction) join the first row within their own ink
// height of their ink bottom. Within a row the runs are in no particular
// order.

#include "PDTextElements.h"

#include <vector>

std::vector<std::vector<TqzFormatingTextElement*>> GroupTextRows(std::vector<TqzFormatingTextElement*> AItems);
