#pragma once
// The installed version of each node of a multi-node system, in node order.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class NodeList {
 public:
  // Appends (node name, installed version).
  void add(const std::string& node, const std::string& installed) {
    nodes.emplace_back(node, installed);
  }
  std::size_t size() const { return nodes.size(); }
  // (node name, installed version) of node i; throws std::out_of_range when i >= size().
  std::pair<std::string, std::string> getNode(std::size_t i) const { return nodes.at(i); }

 private:
  std::vector<std::pair<std::string, std::string>> nodes;
};
