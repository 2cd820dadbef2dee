// Exceptions of the XPath engine. The evaluator catches the first three and turns them into an
// invalid result with an error status; error_not_yet reaches the evaluator's caller.
#pragma once

namespace XPathEngine {

// The expression is not recognised.
class syntax_error {
 public:
  explicit syntax_error(const char* message);
  const char* cp_get_message() const { return c_message; }

 private:
  char c_message[200];
};

// The recogniser gave up: too many calls, or too deep a nesting.
class syntax_overflow {};

// A failure while evaluating; the code says which.
class execution_error {
 public:
  explicit execution_error(int code) : i_code(code) {}
  int i_get_code() const { return i_code; }

 private:
  int i_code;
};

// A feature the evaluator does not support (namespace and processing-instruction axes, the
// comparison of two node sets).
class error_not_yet {
 public:
  error_not_yet() : i_value(-2) {}
  int i_get_value() const { return i_value; }

 private:
  int i_value;
};

}  // namespace XPathEngine
