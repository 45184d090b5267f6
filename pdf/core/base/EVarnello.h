#pragma once
// Base of every exception the PDF engine raises on purpose. Soft failures
// (end of data, missing objects) are values, never exceptions.

#include <stdexcept>
#include <string>

class EVarnello : public std::runtime_error {
public:
    explicit EVarnello(const std::string& AMessage) : std::runtime_error(AMessage) {}
};

// Declares an engine exception with a fixed default message; the message can
// still be given by the raiser.
#define ORIVANT_DECLARE_EXCEPTION(Name, Base, DefaultText)                  \
    class Name : public Base {                                             \
    public:                                                                \
        Name() : Base(DefaultText) {}                                      \
        explicit Name(const std::string& AMessage) : Base(AMessage) {}     \
    }
