// Texts between the core's std::string (UTF-8) and Qt's QString, in one place for every shell area:
// Q and S convert, QText looks a key up in the text table and hands it to a widget.
#pragma once

#include "base/texts.h"

#include <QString>

#include <string>
#include <string_view>

namespace quillet {

inline QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string S(const QString& text) {
    return text.toStdString();
}

inline QString QText(std::string_view key) {
    return Q(Text(key));
}

} // namespace quillet
