// One command call as the shell delivers it: a name, one JSON object of arguments and a
// reply channel answered exactly once.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace qv::app {

using AnswerJson = nlohmann::ordered_json;

struct Answer {
  bool ok = true;
  AnswerJson value;  // the result, or a JSON string holding the message on failure

  static Answer success(AnswerJson value) { return {true, std::move(value)}; }
  static Answer failure(std::string message) { return {false, AnswerJson(std::move(message))}; }
};

using Reply = std::function<void(Answer)>;

struct Call {
  std::string name;
  nlohmann::json args;  // an object; null stands for no arguments
  Reply reply;
};

}  // namespace qv::app
