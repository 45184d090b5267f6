/*
 * Keeps indirect objects in a vector slot matching their object number.
 */
#include "PDCollection.h"

#include "PDBaseExceptions.h"

TqzPDBaseObject* TqzPDCollection::Add(TqzPDObjectPtr AValue) {
    if (!AValue || AValue->IsDirect()) throw ExInvalidObject();
    const size_t index = AValue->GetObjNumber();
    // Storing object 7 in an empty cache grows it to 8 slots, 0 to 6 null.
    if (index >= FVector.size()) FVector.resize(index + 1);
    if (FVector[index]) FReplaced.push_back(std::move(FVector[index]));
    FVector[index] = std::move(AValue);
    return FVector[index].get();
}

TqzPDBaseObject* TqzPDCollection::GetObject(uint32_t ObjectNumber) const {
    return ObjectNumber < FVector.size() ? FVector[ObjectNumber].get() : nullptr;
}
