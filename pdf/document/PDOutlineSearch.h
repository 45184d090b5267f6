#pragma once
// The title search both outline trees share (the engine's items and the
// component's wrappers): from AStart along its siblings, the first item whose
// title equals AName ignoring case; ADepth 0 looks at siblings only, 1 also
// into children one level below AStartLevel, 2 into whole subtrees. Siblings
// are walked in a loop and children by recursion, which the trees bound.

#include <QString>

#include <cstdint>

template <class Node>
Node* SearchOutlineByTitle(Node* AStart, const QString& AName, int ADepth, int32_t AStartLevel) {
    for (Node* item = AStart; item; item = item->GetNext()) {
        if (QString::fromStdU16String(item->GetTitle()).compare(AName, Qt::CaseInsensitive) == 0) return item;
        if (ADepth == 0) continue;
        Node* child = item->GetFirstChild();
        if (!child || (ADepth == 1 && child->GetLevel() > AStartLevel + 1)) continue;
        if (Node* hit = SearchOutlineByTitle(child, AName, ADepth, AStartLevel)) return hit;
    }
    return nullptr;
}
