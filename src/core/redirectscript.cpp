/*
 * Writes a script snippet that sends the browser to another address after a delay. The address
 * becomes a JavaScript literal nested inside a second string, since setTimeout is given its
 * statement as text, and so its escapes must survive being parsed twice. BuildRedirectScript puts
 * the literal and the timeout into one line and sets the script's other lines around it.
 */
#include "redirectscript.h"

namespace velloran {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool needsEscape(unsigned char c)
{
    // Escaping the angle brackets keeps an address from forming a closing script tag or a comment
    // end.
    return c < 0x20 || c == 0x7F || c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>';
}

} // namespace

std::string RedirectUrlLiteral(const std::string &url)
{
    std::string out;
    out.reserve(url.size() + 2);
    out += '\'';
    for (std::string::size_type i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (needsEscape(c)) {
            // Two backslashes: the outer string turns them into one, and the
            // inner literal then reads \xHH.
            out += "\\\\x";
            // The high half of the byte comes first: a single quote, 0x27, gives the digits 2 and
            // 7.
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
            continue;
        }
        // U+2028 and U+2029 end a line inside older JavaScript string literals.
        if (c == 0xE2 && i + 2 < url.size() && static_cast<unsigned char>(url[i + 1]) == 0x80
            && (static_cast<unsigned char>(url[i + 2]) == 0xA8
                || static_cast<unsigned char>(url[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(url[i + 2]) == 0xA8 ? "\\\\u2028" : "\\\\u2029";
            // Skips the last two bytes of the three-byte character; the loop's own step passes the
            // first.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    out += '\'';
    return out;
}

std::string RedirectTimeout(long long delaySeconds)
{
    // Without this case zero would be written as "0000".
    if (delaySeconds == 0)
        return "0";
    // Adding digits cannot overflow as a multiplication could: 5 becomes "5000".
    return std::to_string(delaySeconds) + "000";
}

std::vector<std::string> BuildRedirectScript(const std::string &firstLine,
                                             const std::string &url,
                                             long long delayValue)
{
    std::string redirect = "setTimeout(\"location.replace(";
    redirect += RedirectUrlLiteral(url);
    redirect += ");\",";
    redirect += RedirectTimeout(delayValue);
    redirect += ");";
    return {firstLine, "<!--", "", std::move(redirect), "", "-->", "</script>"};
}

} // namespace velloran
