// Helpers shared by the catalog methods' sources: input reads, query literals and list output.
#pragma once

#include <string>
#include <vector>

#include <tinyxml.h>

#include "Property.h"

namespace Pelux {
namespace catalog {

// Input keys.
extern const wchar_t* const kProductId;
extern const wchar_t* const kSecurityInterfaceId;
extern const wchar_t* const kMethodId;
extern const wchar_t* const kVendorId;
extern const wchar_t* const kProductName;
extern const wchar_t* const kSecurityInterfaceName;
extern const wchar_t* const kMethodName;
extern const wchar_t* const kVendorName;
extern const wchar_t* const kProductVersion;
extern const wchar_t* const kTarget;
extern const wchar_t* const kMode;

// Typed reads of one input key. 0 with the value, or the read's code (-6 missing key, -4 not a
// map or another kind, -3 no input at all) after handing it to the error funnel.
int readInt(const typeProperty* in, const wchar_t* key, int& value);
int readText(const typeProperty* in, const wchar_t* key, std::wstring& value);

// The same reads without recording anything.
int peekInt(const typeProperty* in, const wchar_t* key, int& value);
int peekText(const typeProperty* in, const wchar_t* key, std::wstring& value);

// An id or a text as a quoted XPath literal for a query.
std::wstring idLiteral(int id);
std::wstring textLiteral(const std::wstring& text);

// Runs an attribute query (no cache). 0, or the data store's code.
int queryTexts(const std::wstring& query, std::vector<std::wstring>& texts);
// Runs an element query (no cache). 0, or the data store's code.
int queryRows(const std::wstring& query, std::vector<TiXmlNode*>& rows);

// Appends every text to `out` as an integer (leading decimal number, 0 when there is none).
void appendAsIntegers(const std::vector<std::wstring>& texts, typeProperty* out);
// Appends every text to `out` as a string.
void appendAsTexts(const std::vector<std::wstring>& texts, typeProperty* out);

}  // namespace catalog
}  // namespace Pelux
