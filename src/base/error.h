#pragma once

#include <stdexcept>
#include <string>

namespace pictavo {

// Bad input or a failed operation the user can act on; the message is the
// one shown. Bugs throw std::logic_error instead.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file could not be created or written.
class FileError : public Error {
 public:
  using Error::Error;
};

}  // namespace pictavo
