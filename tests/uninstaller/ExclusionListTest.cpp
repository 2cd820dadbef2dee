// The exclusion list: reading a list file into rules and marking the detected products the rules
// match, as a table of list files and products.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <vector>

#include <utf8.h>

#include "AvProduct.h"
#include "Pelux_Local_Q6.h"
#include "PurgonaUtils.h"
#include "Sandbox.h"

namespace {

using namespace std::string_literals;
using testsupport::RunInSandbox;
using testsupport::WriteFile;

CAvProduct Product(const std::wstring& vendor, const std::wstring& name, const std::wstring& version) {
  CAvProduct product;
  if (!vendor.empty()) product.m_vendorNames.push_back(vendor);
  if (!name.empty()) product.m_productNames.push_back(name);
  product.m_version = version;
  return product;
}

struct ListCase {
  const char* what;
  std::string list;
  bool valid;
  // Each product with whether the list excludes it.
  std::vector<std::pair<CAvProduct, bool>> products;
};

const CAvProduct kNorton = Product(L"Symantec Corporation", L"Norton AntiVirus 11", L"11.0.2");

std::vector<ListCase> Cases() {
  return {
      {"vendor, product and version prefix", "{Symantec}{Norton AntiVirus}{11}\n", true,
       {{kNorton, true},
        {Product(L"Symantec Corporation", L"Norton AntiVirus 11", L"12.0"), false},
        {Product(L"symantec corporation", L"Norton AntiVirus 11", L"11.0.2"), false},
        // Any of the product's names may match.
        {[] {
           CAvProduct p = Product(L"Other", L"Other", L"11");
           p.m_vendorNames.push_back(L"Symantec");
           p.m_productNames.push_back(L"Norton AntiVirus");
           return p;
         }(),
         true},
        // The bundle's name shown in place of the detected one: either name protects it.
        {[] {
           CAvProduct p = Product(L"Symantec Corporation", L"Helper", L"11.0.2");
           p.m_detectedProductNames = {L"Norton AntiVirus 11"};
           return p;
         }(),
         true},
        {[] {
           CAvProduct p = Product(L"Symantec Corporation", L"Norton AntiVirus 11", L"11.0.2");
           p.m_detectedProductNames = {L"Other"};
           return p;
         }(),
         true}}},
      {"whitespace ignored on both sides, text around the braces ignored",
       "  Exclude {Norton}{Norton Anti Virus}{} and\n\t{Sophos} {Anti-Virus} {7.}\n", true,
       {{Product(L"Norton", L"NortonAntiVirus", L"1"), true},
        {Product(L"Sophos", L"Sophos Anti-Virus", L"7.1"), true},
        {Product(L"Sophos", L"Sophos Anti-Virus", L"8.0"), false}}},
      {"empty patterns match every product with a version", "{}{}{}\n", true,
       {{kNorton, true}, {Product(L"V", L"P", L""), false}, {Product(L"", L"P", L"1"), false},
        {Product(L"V", L"", L"1"), false}}},
      {"the version names its line", "{V}{P}{10.6}", true,
       {{Product(L"V", L"P", L"10.6.3"), true},
        {Product(L"V", L"P", L"10.6"), true},
        {Product(L"V", L"P", L"10.7"), false},
        {Product(L"V", L"P", L"10"), false}}},
      // Option-Space, an em space and an ideographic space read as blanks, in the rule and in
      // the names; a line of them is a blank line.
      {"Unicode blanks on both sides",
       "\u3000{Apple}{Mac\u00a0OS\u2003X\u3000Fire\u200Bwall}{10.\u00a06}\u00a0\n\u00a0\u2028\ufeff\n", true,
       {{Product(L"Apple", L"Mac OS X Firewall", L"10.6.8"), true},
        {Product(L"Apple Inc.", L"Mac\u00a0OS\u00a0X\u00a0Firewall", L"10.6"), true},
        {Product(L"Apple", L"Mac OS X", L"10.6"), false}}},
      {"carriage returns and blank lines", "\r\n{V}{P}{1}\r\n   \r\n{W}{Q}{2}\r\n", true,
       {{Product(L"V", L"P", L"1.0"), true}, {Product(L"W", L"Q", L"2"), true}, {Product(L"W", L"Q", L"3"), false}}},
      {"a brace inside a field", "{a{b}{P}{}", true, {{Product(L"xa{bx", L"P", L"1"), true}}},
      // A list saved as UTF-16 read byte by byte was {}{}{}: every product protected.
      {"UTF-16 without a final line end", "\xFF\xFE{\0}\0{\0}\0{\0}\0"s, false, {{kNorton, false}}},
      // A field that is not text was the empty field: {}{Shield}{} protected every Shield.
      {"a byte that is not UTF-8 in a field", "{Acme\xFF}{Shield}{}\n", false,
       {{Product(L"Other", L"Shield", L"1"), false}}},
      {"a NUL in a field", "{Ac\0me}{Shield}{}\n"s, false, {{Product(L"Other", L"Shield", L"1"), false}}},
      {"UTF-8 names", "\xEF\xBB\xBF{Acm\xC3\xA9}{Shi eld\xE2\x84\xA2}{}\n", true,
       {{Product(L"Acm\u00e9 Inc", L"Shield\u2122", L"1"), true}, {Product(L"Acme", L"Shield", L"1"), false}}},
      {"one illegal line voids the list", "{Symantec}{Norton AntiVirus}{11}\nabc\n", false, {{kNorton, false}}},
      {"four fields", "{a}{b}{c}{d}\n", false, {}},
      {"two fields", "{a}{b}\n", false, {}},
      {"a line is never a format", "%s%s%n%s\n", false, {}},
      {"only blank lines", "\n  \n\t\n", false, {}},
      {"empty file", "", false, {}},
  };
}

TEST(ExclusionList, ReadsAndMatchesEveryCase) {
  RunInSandbox([] {
    for (const ListCase& c : Cases()) {
      SCOPED_TRACE(c.what);
      WriteFile("/var/lists/list.txt", c.list);
      std::vector<CAvProduct> rules;
      CPelux_Local_Q6 adapter;
      testing::internal::CaptureStdout();
      bool read = adapter.GetExclusionList("/var/lists/list.txt", rules);
      EXPECT_EQ(read, c.valid);
      // A list that is not valid voids every rule, those read before the error too.
      if (!read) rules.clear();
      std::vector<CAvProduct> products;
      for (const auto& p : c.products) products.push_back(p.first);
      CGeneralUtils::IsExcluded(rules, products);
      testing::internal::GetCapturedStdout();
      for (size_t i = 0; i < products.size(); ++i) EXPECT_EQ(products[i].m_isExcluded, c.products[i].second) << i;
    }
  });
}

TEST(ExclusionList, MessagesAsPrinted) {
  RunInSandbox([] {
    struct {
      const char* list;
      const char* printed;
    } cases[] = {
        {"{a}{b}{c}\nabc\n",
         "Product/s will be excluded: <a><b><c>\n"
         "ERROR: Line - \" abc \" in exclusion list /var/lists/list.txt is illegal: line 2 is no rule "
         "{Vendor}{Product}{Version} (exactly three fields in braces)\n"
         "ERROR: The format of exclusion list file /var/lists/list.txt is invalid\n"},
        {"\n  %n%s  \n{a}{b}\n",
         "ERROR: Line - \" %n%s \" in exclusion list /var/lists/list.txt is illegal: line 2 is no rule "
         "{Vendor}{Product}{Version} (exactly three fields in braces)\n"
         "ERROR: Line - \" {a}{b} \" in exclusion list /var/lists/list.txt is illegal: line 3 is no rule "
         "{Vendor}{Product}{Version} (exactly three fields in braces)\n"
         "ERROR: The format of exclusion list file /var/lists/list.txt is invalid\n"},
        {"\n",
         "ERROR: The exclusion list /var/lists/list.txt is empty. Consider adding valid rules or using CLI "
         "without -x option.\n"},
    };
    for (const auto& c : cases) {
      WriteFile("/var/lists/list.txt", c.list);
      std::vector<CAvProduct> rules;
      testing::internal::CaptureStdout();
      EXPECT_FALSE(CPelux_Local_Q6().GetExclusionList("/var/lists/list.txt", rules));
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
    // The announcement of a marked product.
    std::vector<CAvProduct> rules(1);
    ASSERT_TRUE(CGeneralUtils::GetProductInfoFromLine("{Symantec}{Norton}{11}", rules[0]));
    std::vector<CAvProduct> products{kNorton};
    testing::internal::CaptureStdout();
    CGeneralUtils::IsExcluded(rules, products);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Product is in exclusion list,therefore it will be ignored: Symantec Corporation Norton AntiVirus 11 "
              "11.0.2\n");
  });
}

// A list that is not UTF-8 text protects nothing and says what to mend: saved as UTF-16 or
// UTF-32 (with or without a byte-order mark or a final line end) or holding a NUL, it is refused
// whole; a field that is not UTF-8 makes its line illegal, the byte and its column named.
TEST(ExclusionList, TextThatIsNotUtf8IsNamed) {
  const std::string kRefused =
      "ERROR: The exclusion list /var/lists/list.txt cannot be used: the list is UTF-16 (or holds NUL bytes); save "
      "it as UTF-8\n";
  const std::string kInvalid = "ERROR: The format of exclusion list file /var/lists/list.txt is invalid\n";
  auto illegal = [](const std::string& line, int number, const std::string& why) {
    return "ERROR: Line - \" " + line + " \" in exclusion list /var/lists/list.txt is illegal: line " +
           std::to_string(number) + " is no rule: " + why + "\n";
  };
  const struct {
    const char* what;
    std::string list;
    std::string printed;
  } cases[] = {
      {"UTF-16 LE, final line end", "\xFF\xFE{\0V\0}\0{\0}\0{\0}\0\n\0"s, kRefused},
      {"UTF-16 LE, no final line end", "\xFF\xFE{\0}\0{\0}\0{\0}\0"s, kRefused},
      {"UTF-16 BE, final line end", "\xFE\xFF\0{\0V\0}\0{\0}\0{\0}\0\n"s, kRefused},
      {"UTF-16 BE, no final line end", "\xFE\xFF\0{\0}\0{\0}\0{\0}"s, kRefused},
      {"UTF-16 LE without a mark", "{\0V\0}\0{\0}\0{\0}\0\r\0\n\0"s, kRefused},
      {"UTF-16 of letters without a NUL", "\xFF\xFE\x01\x04"s, kRefused},
      {"UTF-32 LE", "\xFF\xFE\0\0{\0\0\0}\0\0\0{\0\0\0}\0\0\0{\0\0\0}\0\0\0"s, kRefused},
      {"UTF-32 BE", "\0\0\xFE\xFF\0\0\0{\0\0\0}\0\0\0{\0\0\0}\0\0\0{\0\0\0}"s, kRefused},
      {"a NUL in one field", "{a}{b}{c}\n{Ac\0me}{Shield}{}\n"s, kRefused},
      {"a stray 0xFF", "{Acme\xFF}{Shield}{}",
       illegal("{Acme\\xff}{Shield}{}", 1, "its vendor field is not UTF-8 (byte \\xff at column 6)") + kInvalid},
      {"a Latin-1 letter on line 2", "{a}{b}{c}\r\n  Keep {S}{Caf\xE9 Shield}{1}\r\n",
       "Product/s will be excluded: <a><b><c>\n" +
           illegal("Keep {S}{Caf\\xe9 Shield}{1}", 2, "its product field is not UTF-8 (byte \\xe9 at column 13)") +
           kInvalid},
      // The column counts characters: "é" before the byte is one.
      {"a stray byte after a letter of two bytes", "{Caf\xC3\xA9}{Shi\xFF}{}",
       illegal("{Caf\xC3\xA9}{Shi\\xff}{}", 1, "its product field is not UTF-8 (byte \\xff at column 11)") +
           kInvalid},
      {"a character cut off", "{a}{b}{1.\xC3}\n",
       illegal("{a}{b}{1.\\xc3}", 1, "its version field is not UTF-8 (byte \\xc3 at column 10)") + kInvalid},
      {"an encoded surrogate", "{a}{\xED\xA0\x80}{}\n",
       illegal("{a}{\\xed\\xa0\\x80}{}", 1, "its product field is not UTF-8 (byte \\xed at column 5)") + kInvalid},
      // Outside the braces the text is free, but shown on the terminal as UTF-8 all the same.
      {"free text that is not UTF-8", "Keep\xA0{V}{P}\n",
       "ERROR: Line - \" Keep\\xa0{V}{P} \" in exclusion list /var/lists/list.txt is illegal: line 1 is no rule "
       "{Vendor}{Product}{Version} (exactly three fields in braces)\n" +
           kInvalid},
      {"free text that is not UTF-8 around a rule", "Keep\xA0{V}{P}{}\n", "Product/s will be excluded: <V><P><>\n"},
  };
  RunInSandbox([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      WriteFile("/var/lists/list.txt", c.list);
      std::vector<CAvProduct> rules;
      testing::internal::CaptureStdout();
      const bool read = CPelux_Local_Q6().GetExclusionList("/var/lists/list.txt", rules);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
      EXPECT_EQ(read, c.printed.find("ERROR") == std::string::npos);
    }
  });
  // A line given alone: a NUL in a field is named too, never cut off.
  CAvProduct rule;
  std::string why;
  EXPECT_FALSE(CGeneralUtils::ParseRuleLine("{Ac\0me}{Shield}{}"s, rule, why));
  EXPECT_EQ(why, "is no rule: its vendor field holds a NUL byte (at column 4)");
  EXPECT_FALSE(CGeneralUtils::GetProductInfoFromLine("{a}{b}{\0}"s, rule));
  EXPECT_TRUE(rule.m_vendorNames.empty());
}

// Each file that is no list is named with the reason, one line each.
TEST(ExclusionList, MissingFifoFolderAndUnreadableAreNamed) {
  RunInSandbox([] {
    WriteFile("/var/lists/keep", "");
    ASSERT_EQ(mkfifo("/var/lists/fifo", 0666), 0);
    WriteFile("/var/lists/private", "{V}{P}{}\n", 0600);
    const char kCheck[] = ". Please check the option -x and argument.\n";
    const struct {
      const char* path;
      std::string printed;
      bool asUser;  // read by a user other than root
    } cases[] = {
        {"/var/lists/missing", "The excluded file path is not found: /var/lists/missing (No such file or directory)", false},
        // A pipe nobody writes to would hold a blocking open forever; it is refused at once.
        {"/var/lists/fifo", "The excluded file path cannot be read: /var/lists/fifo (it is a pipe)", false},
        {"/var/lists", "The excluded file path cannot be read: /var/lists (it is a folder)", false},
        {"/var/lists/keep/x", "The excluded file path cannot be read: /var/lists/keep/x (Not a directory)", false},
        {"/var/lists/private", "The excluded file path cannot be read: /var/lists/private (Permission denied)", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      auto read = [&c, &kCheck] {
        std::vector<CAvProduct> rules;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(CPelux_Local_Q6().GetExclusionList(c.path, rules));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed + kCheck);
        EXPECT_TRUE(rules.empty());
      };
      if (c.asUser) {
        EXPECT_TRUE(testsupport::RunAsUnprivileged(read));
      } else {
        read();
      }
    }
    // A list that only root may read, on a read-only file, still protects.
    WriteFile("/var/lists/readonly", "{V}{P}{}\n", 0400);
    std::vector<CAvProduct> rules;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CPelux_Local_Q6().GetExclusionList("/var/lists/readonly", rules));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rules.size(), 1u);
  });
}

// A host that is not root reads the list it names as before: another user's file, and through
// a link at its name; only root goes by root's rule.
TEST(ExclusionList, NotAsRootAnyReadableListIsRead) {
  RunInSandbox([] {
    WriteFile("/var/lists/others.txt", "{V}{P}{}\n");
    ASSERT_EQ(0, chown("/var/lists/others.txt", 501, 501));
    ASSERT_EQ(0, symlink("/var/lists/others.txt", "/var/lists/link.txt"));
    EXPECT_TRUE(testsupport::RunAsUnprivileged([] {
      for (const char* path : {"/var/lists/others.txt", "/var/lists/link.txt"}) {
        std::vector<CAvProduct> rules;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(CPelux_Local_Q6().GetExclusionList(path, rules)) << path;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(rules.size(), 1u) << path;
      }
    }));
  });
}

// One version rule for the list and the uninstall table: a rule's numbers begin the product's,
// read as the table reads them (any non-digit separates), or its text begins the product's (what
// the list protected before, it protects still).
TEST(ExclusionList, VersionsMatchAsTheUninstallTableReadsThem) {
  const struct {
    const wchar_t* rule;
    const wchar_t* version;
    bool matches;
  } kCases[] = {
      {L"10.6", L"10.6", true},   {L"10.6", L"10.6.3", true}, {L"10.6", L"10.06.3", true},
      {L"10.6", L"10.60", true}, {L"10.6", L"10.6a", true},  {L"10.6", L"10", false},
      {L"10.6", L"", false},      {L"1", L"10.2", true},     {L"8.1b", L"8.1b3", true},
      {L"10.6.", L"10.60", false}, {L"10.06", L"10.6.3", true}, {L"10.06", L"10.7", false},
      // No number in the rule: its text alone decides; an empty one names every version.
      {L"beta", L"beta2", true},  {L"beta", L"2.0", false},   {L"", L"10.6.3", true},
      {L"", L"", true},
  };
  for (const auto& c : kCases) {
    const std::vector<CAvProduct> rules{Product(L"V", L"P", c.rule)};
    EXPECT_EQ(CGeneralUtils::IsProductIncludedInExclusionList(rules, Product(L"V", L"P", c.version)), c.matches)
        << "rule " << testing::PrintToString(std::wstring(c.rule)) << ", version "
        << testing::PrintToString(std::wstring(c.version));
  }
}

// A name holding a unit that is no character (half of a surrogate pair, as a UTF-16 name read
// unit by unit gives) cannot be narrowed strictly; the rule still matches the rest of it,
// whichever of the product's names holds the unit.
TEST(ExclusionList, NamesThatCannotBeNarrowedStillMatch) {
  const wchar_t kLone[] = {0xD83D, 0};
  const wchar_t kPair[] = {0xD83D, 0xDE00, 0};
  const wchar_t kPastUnicode[] = {0x110000, 0};
  auto norton = [](const std::wstring& vendor, const std::wstring& name, const std::wstring& detected) {
    CAvProduct product = Product(vendor, name, L"11.0.2");
    if (!detected.empty()) product.m_detectedProductNames = {detected};
    return product;
  };
  const std::wstring antivirus = L"Norton AntiVirus";
  std::vector<CAvProduct> products = {
      norton(L"Symantec", L"Helper", antivirus + L" " + kLone),
      norton(L"Symantec", antivirus + kLone, L""),
      norton(std::wstring(kLone) + L"Symantec", antivirus, L""),
      norton(L"Symantec", antivirus + L" " + kPair, L""),
      norton(L"Symantec", antivirus + kPastUnicode, L""),
  };
  std::vector<CAvProduct> rules(1);
  ASSERT_TRUE(CGeneralUtils::GetProductInfoFromLine("{Symantec}{NortonAntiVirus}{11.}", rules[0]));
  testing::internal::CaptureStdout();
  CGeneralUtils::IsExcluded(rules, products);
  testing::internal::GetCapturedStdout();
  for (size_t i = 0; i < products.size(); ++i) EXPECT_TRUE(products[i].m_isExcluded) << i;
  // A host's rule whose pattern cannot be narrowed names what it says, never every product (its
  // pattern once narrowed to the empty one).
  CAvProduct hostRule;
  hostRule.m_vendorNames = {std::wstring(L"Symantec") + kLone};
  hostRule.m_productNames = {antivirus + kLone};
  EXPECT_TRUE(CGeneralUtils::RuleNamesProduct(hostRule, norton(std::wstring(L"Symantec") + kLone, antivirus + kLone, L"")));
  EXPECT_FALSE(CGeneralUtils::RuleNamesProduct(hostRule, norton(L"Symantec", L"Other", L"")));
  EXPECT_FALSE(CGeneralUtils::RuleNamesProduct(hostRule, norton(L"Other", antivirus + kLone, L"")));
}

// Such a name is shown as the list matches it, each unit that is no character as U+FFFD, never
// as an empty name: in the announcement of a marked product as in every line and record.
TEST(ExclusionList, NamesThatCannotBeNarrowedAreShownAsMatched) {
  const struct {
    std::wstring name;
    const char* shown;
  } kCases[] = {
      {std::wstring(L"Norton ") + wchar_t(0xD83D), "Norton \xEF\xBF\xBD"},
      {std::wstring(1, wchar_t(0xDE00)) + L"Norton", "\xEF\xBF\xBDNorton"},
      // A pair the wrong way round is two lone units.
      {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {std::wstring{L'N', wchar_t(0x110000)}, "N\xEF\xBF\xBD"},
      {L"Norton \u00e9", "Norton \xC3\xA9"},
      {L"", ""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CGeneralUtils::NarrowName(c.name), c.shown) << testing::PrintToString(c.name);
  EXPECT_EQ(CGeneralUtils::FirstName({}), "");

  std::vector<CAvProduct> rules(1);
  ASSERT_TRUE(CGeneralUtils::GetProductInfoFromLine("{Symantec}{Norton}{11}", rules[0]));
  std::vector<CAvProduct> products{Product(kCases[1].name, kCases[0].name, L"11.0.2")};
  products[0].m_vendorNames[0].insert(0, L"Symantec ");
  testing::internal::CaptureStdout();
  CGeneralUtils::IsExcluded(rules, products);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Product is in exclusion list,therefore it will be ignored: Symantec \xEF\xBF\xBDNorton Norton "
            "\xEF\xBF\xBD 11.0.2\n");
}

TEST(ExclusionList, LineParsingAndCleaning) {
  std::string text = " \t a b \r\n";
  EXPECT_EQ(CGeneralUtils::Trim(text), "a b");
  EXPECT_EQ(text, "a b");
  EXPECT_EQ(CGeneralUtils::PX_StringClean(" a\tb\vc\fd\re\n "), "abcde");
  // Every Unicode White_Space character and the invisible U+200B and U+FEFF is a blank; the
  // characters next to them in the tables, and bytes that are only part of one, are not.
  const char32_t kBlanks[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                              0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                              0x200B, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  for (const char32_t blank : kBlanks) {
    std::string encoded;
    utf8::append(blank, std::back_inserter(encoded));
    std::string padded = encoded + "a" + encoded + "b" + encoded;
    EXPECT_EQ(CGeneralUtils::PX_StringClean(padded), "ab") << std::hex << static_cast<uint32_t>(blank);
    EXPECT_EQ(CGeneralUtils::Trim(padded), "a" + encoded + "b") << std::hex << static_cast<uint32_t>(blank);
  }
  for (const std::string kept : {"\u180E", "\u200C", "\u2060", "\u00AD", "\x1F", "\xA0", "\xC2", "\xE3\x80"}) {
    std::string padded = kept + "a" + kept;
    EXPECT_EQ(CGeneralUtils::PX_StringClean(padded), padded) << CGeneralUtils::ShownLine(kept);
    EXPECT_EQ(CGeneralUtils::Trim(padded), kept + "a" + kept) << CGeneralUtils::ShownLine(kept);
  }
  CAvProduct rule;
  EXPECT_FALSE(CGeneralUtils::GetProductInfoFromLine("{a}{b}{c", rule));
  EXPECT_TRUE(rule.m_vendorNames.empty());  // untouched
  ASSERT_TRUE(CGeneralUtils::GetProductInfoFromLine("x{ A c }y{}z{ 1. 2 }", rule));
  EXPECT_EQ(rule.m_vendorNames, std::vector<std::wstring>{L"Ac"});
  EXPECT_EQ(rule.m_productNames, std::vector<std::wstring>{L""});
  EXPECT_EQ(rule.m_version, L"1.2");
  EXPECT_TRUE(CGeneralUtils::IsCleanedStringInVectorEx({L"x", L"Nor ton"}, "Norton", false));
  EXPECT_FALSE(CGeneralUtils::IsCleanedStringInVectorEx({L"Norton AV"}, "Norton", false));
  EXPECT_TRUE(CGeneralUtils::IsCleanedStringInVectorEx({L"Norton AV"}, "Norton", true));
  EXPECT_FALSE(CGeneralUtils::IsCleanedStringInVectorEx({}, "", true));
}

}  // namespace
