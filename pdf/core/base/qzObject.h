#pragma once
// Common root of every PDF engine class. It carries nothing; it lets code
// hold any engine object through one base and delete it polymorphically.

class TqzObject {
public:
    TqzObject() = default;
    virtual ~TqzObject() = default;
};
