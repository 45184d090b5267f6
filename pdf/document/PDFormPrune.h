#pragma once
// The form's side of deleting pages: the fields that show only on the pages
// going leave the form's field tree with them.

#include <cstdint>

class TqzPDDocument;

// Before pages FirstPage..LastPage of ADoc go: the widgets they list (and no
// page that stays lists) leave the form's field tree, and a field left
// without widgets leaves it too, so the saved form has no field that shows
// on no page. The catalog's field list lets go of the fields taken out.
void PDDropFieldsOfPages(TqzPDDocument& ADoc, int32_t FirstPage, int32_t LastPage);
