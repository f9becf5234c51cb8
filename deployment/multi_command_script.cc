/*
 * Turns a multi-command line into a POSIX shell script. SplitMultiCommandLine cuts the line into
 * SubCommands, each marked with whether it follows "&&". BuildMultiCommandScript emits one block
 * per kept piece that stores its exit code in varN. The script then removes tmppkg and exits with
 * the first non-zero stored code.
 */
#include "deployment/multi_command_script.h"

std::vector<SubCommand> SplitMultiCommandLine(const std::string& commandLine) {
  std::vector<SubCommand> pieces;
  std::string rest = commandLine;
  bool afterAnd = false;
  auto add = [&](std::string text) {
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    pieces.push_back({text, afterAnd});
  };
  for (;;) {
    const size_t semicolon = rest.find(';');
    const size_t andAnd = rest.find("&&");
    if (semicolon == std::string::npos && andAnd == std::string::npos) break;
    // Example: in "a;b&&c" the ";" comes first, giving "a". The rest, "b&&c", gives "b", and "c"
    // is marked as following "&&".
    const bool isAnd = semicolon == std::string::npos || (andAnd != std::string::npos && andAnd < semicolon);
    const size_t cut = isAnd ? andAnd : semicolon;
    add(rest.substr(0, cut));
    afterAnd = isAnd;
    rest = rest.substr(cut + (isAnd ? 2 : 1));
  }
  add(rest);
  return pieces;
}

std::string BuildMultiCommandScript(const std::string& payload, const std::string& commandLine) {
  std::string script = "#!/bin/sh\ncd tmppkg\nchmod +x *\n";
  std::vector<std::string> vars;
  for (const SubCommand& piece : SplitMultiCommandLine(commandLine)) {
    const std::string& text = piece.text;
    if (text == payload || text == payload + " " || text == " " || text.empty()) continue;
    const std::string var = "var" + std::to_string(vars.size());
    // Skipped pieces are not counted, so an "&&" piece tests the last kept command. One with no
    // kept command before it runs unconditionally.
    if (piece.afterAnd && !vars.empty()) {
      // Skipped after a failure: it carries that failure's code on.
      script += "if [ $" + vars.back() + " -eq 0 ]\nthen\n" + text + "\n" + var + "=$?\nelse\n" + var + "=$" +
                vars.back() + "\nfi\n";
    } else {
      script += text + "\n" + var + "=$?\n";
    }
    vars.push_back(var);
  }
  if (vars.empty()) return "";
  script += "cd ..\nrm -rf tmppkg\n";
  std::string condition = "if [ $" + vars[0] + " -eq 0 ]";
  std::string codes;
  for (size_t k = 0; k < vars.size(); ++k) {
    if (k > 0) condition += " && [ $" + vars[k] + " -eq 0 ]";
    codes += " $" + vars[k];
  }
  script += condition + "\nthen\n\nexit 0\nelse\nfor code in" + codes +
            "\ndo\nif [ $code -ne 0 ]\nthen\nexit $code\nfi\ndone\nfi\n";
  return script;
}
