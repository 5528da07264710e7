#pragma once

#include <QString>

namespace pictavo {

// The message keys of a language pack with their built-in Chinese texts, in
// the order the pack lists them.
struct BuiltinMessage {
  const char* Key;
  const char* Text;  // UTF-8
};
const BuiltinMessage* BuiltinMessages(int& count);
QString BuiltinMessageText(const QString& key);

}  // namespace pictavo
