// Number parsing for the command line, strict enough that a typing slip is
// refused rather than read as some other number.
#include "tools/numbers.h"

#include <algorithm>

#include "objfile/objectformat.h"

// Digits only and at most two of them, so stoi cannot overflow: "07" reads as 7, while "007", "+1"
// and " 1" are refused.
bool parseobjnum(const std::string &text, int *objnum) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *objnum = std::stoi(text);
    return *objnum < objectcount;
}

// Splits at each comma. Because the loop runs while start <= size, an empty text or a trailing
// comma leaves an empty item, which is refused. "3-0" steps down to 3, 2, 1, 0, and "1-2-3" is
// refused because "2-3" is not a number.
bool parseobjectlist(const std::string &text, std::vector<int> *objnums) {
    objnums->clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = std::min(text.find(',', start), text.size());
        std::string item = text.substr(start, comma - start);
        size_t dash = item.find('-');
        int first = 0, last = 0;
        if (!parseobjnum(item.substr(0, dash), &first) ||
            !parseobjnum(dash == std::string::npos ? item : item.substr(dash + 1), &last))
            return false;
        for (int objnum = first;; objnum += first <= last ? 1 : -1) {
            objnums->push_back(objnum);
            if (objnum == last)
                break;
        }
        start = comma + 1;
    }
    return true;
}

// digits is 1 when the text starts with '-'. With at most six characters, "-99999" and "999999"
// are the extremes, so stoi cannot overflow. A lone "-" is refused.
bool parseinteger(const std::string &text, int *value) {
    size_t digits = text.rfind('-', 0) == 0 ? 1 : 0;
    if (text.size() <= digits || text.size() > 6 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    *value = std::stoi(text);
    return true;
}
