#pragma once
// TRY(expression) for a Result or Status: the value, or a return of the error from the calling
// function (which returns a Result or Status of any value type) with its text as it stands.
//
//   auto file = TRY(open_file(path));
//   TRY(write_all(file, bytes));
//
// A GNU statement expression, so that it can stand inside an expression; a Status gives no value.

#include <expected>
#include <utility>

#define TRY(expression)                                             \
  __extension__({                                                   \
    auto mirel_try_result_ = (expression);                          \
    if (!mirel_try_result_.has_value()) [[unlikely]]                \
      return std::unexpected(std::move(mirel_try_result_).error()); \
    std::move(mirel_try_result_).value();                           \
  })
