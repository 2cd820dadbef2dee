// Helpers shared by the XPath tests: a parsed document and one-line evaluations over it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "xpath_processor.h"

namespace xpathtest {

// A document parsed from text; fails the test when the text is not well formed.
inline std::unique_ptr<TiXmlDocument> Parse(const char* xml) {
  std::unique_ptr<TiXmlDocument> doc(new TiXmlDocument());
  doc->Parse(xml, nullptr, TIXML_ENCODING_UTF8);
  EXPECT_FALSE(doc->Error()) << xml;
  return doc;
}

// What one evaluation gave.
struct Outcome {
  int status;
  int type;
  std::string text;                 // S_get_string of the result
  std::vector<std::string> values;  // node set: the value of each entry, in the set's order
};

// Evaluates over `base` (the document's top element unless given otherwise).
inline Outcome Eval(const TiXmlNode* base, const std::string& expression) {
  XPathEngine::xpath_processor processor(base, expression.c_str());
  XPathEngine::expression_result result = processor.er_compute_xpath();
  Outcome outcome;
  outcome.status = processor.i_get_error_status();
  outcome.type = result.i_get_type();
  if (result.e_get_type() == XPathEngine::e_node_set) {
    const XPathEngine::node_set* set = result.nsp_get_node_set();
    for (unsigned i = 0; i < set->u_get_nb_node_in_set(); ++i)
      outcome.values.push_back(set->S_get_value(i));
  }
  outcome.text = result.S_get_string();
  return outcome;
}

inline Outcome Eval(const TiXmlDocument& doc, const std::string& expression) {
  return Eval(doc.FirstChildElement(), expression);
}

}  // namespace xpathtest
