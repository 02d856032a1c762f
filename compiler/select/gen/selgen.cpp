// selgen: reads the selector's tree grammar, checks it against the figures it
// declares, and writes the matcher's tables.
//
//   selgen MAIN.grm OUT_DIR
//
// Writes OUT_DIR/sel_generated.h, OUT_DIR/sel_tables.cpp and
// OUT_DIR/sel_costs.inc. Any broken figure or malformed line is reported as
// "FILE:LINE: message" on standard error and the exit status is 1, with no
// output file touched, so the build stops at the grammar.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../opcodes.h"

namespace {

struct Where {
  std::string file;
  int line = 0;
};

std::vector<std::string> g_errors;

void error(const Where& w, const std::string& msg) {
  g_errors.push_back(w.file + ":" + std::to_string(w.line) + ": " + msg);
}

struct Nonterm {
  int number = 0;
  std::string name;
  int rules = 0;
  int bits = 0;
  Where where;
};

// One pattern node: an operator with operands, or a nonterminal leaf.
struct Pat {
  int op = 0;    // operator code, 0 for a nonterminal
  int nt = 0;    // nonterminal number for a leaf
  std::vector<Pat> kids;
};

struct Path {
  int depth = 0;
  int bits = 0;  // bit i set: step i goes to the second operand
  std::string text() const {
    if (depth == 0) return "p";
    std::string s;
    for (int i = 0; i < depth; ++i) s += (bits >> i) & 1 ? 'R' : 'L';
    return s;
  }
};

struct Rule {
  int number = 0;
  int lhs = 0;
  std::string text;  // "lhs: PATTERN"
  Pat pat;
  bool chain = false;
  bool costIsExpr = false;
  long cost = 0;
  std::string expr;
  std::string family;
  Where where;
  int paired = 0;         // rule of the extended grammar whose actions it runs
  bool pairedAsDeclared = false;  // '@!': texts differ by declaration
  std::vector<std::pair<Path, int>> tests;   // inner operators
  std::vector<std::pair<Path, int>> leaves;  // nonterminal leaves in text order
};

struct Range {
  int lo, hi;
};

struct Family {
  std::string name;
  std::vector<Range> ranges;
  Where where;
};

struct OpCount {
  std::string op;
  int count;
  std::vector<Range> ranges;
  Where where;
};

struct Grammar {
  std::vector<Nonterm> nts;
  std::map<std::string, int> ntByName;
  std::map<int, Rule> rules;
  std::vector<Family> families;
  long total = -1;
  long chains = -1, closures = -1, kidlists = -1;
  bool chainsNow = false, closuresNow = false;  // exact before the grammar is complete
  std::map<int, long> kids;
  std::map<std::string, long> shapes;
  std::vector<OpCount> opcounts;
  std::vector<std::pair<std::pair<long, std::vector<std::string>>, Where>> groups;
  std::vector<std::string> norule, inneronly;
  bool allOps = false;
  std::map<std::string, int> alias;  // operator names of this grammar's texts
  std::string extendedPath;          // the grammar whose actions paired rules run
  Where extendedAt;
  long repeats = -1, shared = -1, ambiguous = -1;
  Where repeatsAt, sharedAt;
  struct PassList {
    long count = -1;
    std::vector<Range> ranges;
    Where where;
  } pass[2];  // every operator but the %norule ones roots a rule
  Where figuresAt;
};

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool parseInt(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return *end == 0;
}

bool parseRange(const std::string& s, Range& r) {
  size_t dash = s.find('-');
  long a, b;
  if (dash == std::string::npos) {
    if (!parseInt(s, a)) return false;
    r = {int(a), int(a)};
    return true;
  }
  if (!parseInt(s.substr(0, dash), a) || !parseInt(s.substr(dash + 1), b) || a > b) return false;
  r = {int(a), int(b)};
  return true;
}

bool inRanges(const std::vector<Range>& rs, int n) {
  for (const Range& r : rs)
    if (n >= r.lo && n <= r.hi) return true;
  return false;
}

// Pattern parser over "OP(a,b)" texts without blanks.
struct PatParser {
  const Grammar& g;
  const std::string& s;
  size_t pos = 0;
  std::string err;

  bool name(std::string& out) {
    size_t a = pos;
    while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_')) ++pos;
    out = s.substr(a, pos - a);
    return !out.empty();
  }

  bool parse(Pat& p, int depth) {
    std::string n;
    if (!name(n)) {
      err = "expected a name at column " + std::to_string(pos + 1);
      return false;
    }
    int op = sel::opCode(n);
    if (auto a = g.alias.find(n); a != g.alias.end()) op = a->second;
    if (op) {
      p.op = op;
      if (pos < s.size() && s[pos] == '(') {
        ++pos;
        while (true) {
          Pat k;
          if (!parse(k, depth + 1)) return false;
          p.kids.push_back(std::move(k));
          if (pos < s.size() && s[pos] == ',') {
            ++pos;
            continue;
          }
          if (pos < s.size() && s[pos] == ')') {
            ++pos;
            break;
          }
          err = "expected ',' or ')' at column " + std::to_string(pos + 1);
          return false;
        }
      }
      int arity = sel::opArity(op);
      if (int(p.kids.size()) != arity) {
        err = n + " takes " + std::to_string(arity) + " operand(s), not " + std::to_string(p.kids.size());
        return false;
      }
      if (depth == 0 && n == "I_LEFT") {
        err = "I_LEFT may only occur inside a pattern";
        return false;
      }
      return true;
    }
    auto it = g.ntByName.find(n);
    if (it == g.ntByName.end()) {
      err = "unknown name " + n;
      return false;
    }
    p.nt = it->second;
    return true;
  }
};

int opOf(const Grammar& g, const std::string& name) {
  auto a = g.alias.find(name);
  return a != g.alias.end() ? a->second : sel::opCode(name);
}

void collect(const Pat& p, Path path, Rule& r) {
  if (p.op == 0) {
    r.leaves.push_back({path, p.nt});
    return;
  }
  if (path.depth > 0) r.tests.push_back({path, p.op});
  for (size_t i = 0; i < p.kids.size(); ++i) {
    Path k{path.depth + 1, path.bits | (int(i) << path.depth)};
    collect(p.kids[i], k, r);
  }
}

// Helpers that read a node inside the pattern name it by a path of
// lkid(...)/rkid(...) around p; the pattern must put an operator of the
// kind the helper reads at that place.
void checkNodeReads(const Rule& r, const Where& w) {
  struct Reader {
    const char* name;
    int lo, hi;
    const char* what;
  } readers[] = {
      {"cnst8_at", 356, 360, "a constant"},     {"cnst16_at", 356, 360, "a constant"},
      {"cnst32_at", 356, 360, "a constant"},    {"cop", 141, 149, "a commutative operator"},
      {"member_offset", 250, 257, "a member access"}, {"bit_size_at", 250, 253, "a bit-field access"},
      {"is_volatile", 225, 229, "an identifier"},
  };
  const std::string& e = r.expr;
  for (const Reader& rd : readers) {
    std::string name = std::string(rd.name) + "(";
    for (size_t at = e.find(name); at != std::string::npos; at = e.find(name, at + 1)) {
      if (at > 0 && (std::isalnum(static_cast<unsigned char>(e[at - 1])) || e[at - 1] == '_')) continue;
      size_t i = at + name.size();
      std::vector<int> steps;  // outermost first
      while (e.compare(i, 5, "lkid(") == 0 || e.compare(i, 5, "rkid(") == 0) {
        steps.push_back(e[i] == 'r');
        i += 5;
      }
      const Pat* q = &r.pat;
      bool ok = e.compare(i, 1, "p") == 0;
      for (auto s = steps.rbegin(); ok && s != steps.rend(); ++s)
        q = size_t(*s) < q->kids.size() ? &q->kids[*s] : nullptr, ok = q != nullptr;
      if (!ok || q->op < rd.lo || q->op > rd.hi)
        error(w, "rule " + std::to_string(r.number) + ": " + rd.name + " reads a node that the pattern does not make " +
                     rd.what);
    }
  }
}

void parseRule(Grammar& g, const std::string& line, const Where& w, const std::string& family) {
  // NUMBER LHS: PATTERN = COST
  size_t sp = line.find_first_of(" \t");
  long num;
  if (sp == std::string::npos || !parseInt(line.substr(0, sp), num)) {
    error(w, "a rule line starts with its number");
    return;
  }
  std::string rest = trim(line.substr(sp));
  size_t eq = rest.find(" = ");
  if (eq == std::string::npos) {
    error(w, "rule " + std::to_string(num) + " has no ' = COST'");
    return;
  }
  std::string text = trim(rest.substr(0, eq));
  std::string cost = trim(rest.substr(eq + 3));
  long paired = 0;
  bool declared = false;
  if (size_t at = cost.find(" @"); at != std::string::npos) {
    std::string tail = trim(cost.substr(at + 2));
    declared = !tail.empty() && tail[0] == '!';
    if (declared) tail = trim(tail.substr(1));
    if (!parseInt(tail, paired) || paired < 1) {
      error(w, "rule " + std::to_string(num) + ": '@' must name a rule of the extended grammar");
      return;
    }
    cost = trim(cost.substr(0, at));
  }
  size_t colon = text.find(": ");
  if (colon == std::string::npos) {
    error(w, "rule " + std::to_string(num) + ": expected 'LHS: PATTERN'");
    return;
  }
  Rule r;
  r.number = int(num);
  r.text = text;
  r.paired = int(paired);
  r.pairedAsDeclared = declared;
  r.where = w;
  r.family = family;
  std::string lhs = text.substr(0, colon);
  std::string pat = text.substr(colon + 2);
  auto it = g.ntByName.find(lhs);
  if (it == g.ntByName.end()) {
    error(w, "rule " + std::to_string(num) + ": unknown left side " + lhs);
    return;
  }
  r.lhs = it->second;
  if (pat.find_first_of(" \t") != std::string::npos) {
    error(w, "rule " + std::to_string(num) + ": blanks inside the pattern");
    return;
  }
  PatParser pp{g, pat, 0, {}};
  if (!pp.parse(r.pat, 0) || pp.pos != pat.size()) {
    error(w, "rule " + std::to_string(num) + ": " + (pp.err.empty() ? "junk after the pattern" : pp.err));
    return;
  }
  r.chain = r.pat.op == 0;
  collect(r.pat, Path{}, r);
  if (r.chain) r.leaves = {{Path{}, r.pat.nt}};
  if (cost.size() >= 2 && cost.front() == '{' && cost.back() == '}') {
    r.costIsExpr = true;
    r.expr = trim(cost.substr(1, cost.size() - 2));
    if (r.expr.empty()) error(w, "rule " + std::to_string(num) + ": empty cost expression");
    if (r.chain) error(w, "chain rule " + std::to_string(num) + " must have a constant cost");
  } else if (!parseInt(cost, r.cost) || r.cost < 0 || r.cost >= 0x7fff) {
    error(w, "rule " + std::to_string(num) + ": cost must be an integer 0..32766 or { expression }");
    return;
  }
  if (r.costIsExpr) {
    // A cost may read node data only where the pattern guarantees it: a
    // constant's value where the pattern puts a constant operator, and so on.
    auto isConst = [](const Pat& k) { return k.op >= 356 && k.op <= 360; };
    auto kid = [&](size_t i) -> const Pat* { return i < r.pat.kids.size() ? &r.pat.kids[i] : nullptr; };
    struct Need {
      const char* helper;
      bool ok;
      const char* what;
    } needs[] = {
        {"lcnst", kid(0) && isConst(*kid(0)), "a constant first operand"},
        {"rcnst", kid(1) && isConst(*kid(1)), "a constant second operand"},
        {"(cnst16(", r.pat.op == 357, "an I_CNST16 root"},
        {"bit_size(", r.pat.op >= 250 && r.pat.op <= 253, "a bit-field root"},
        {"amount(", r.pat.op >= 101 && r.pat.op <= 140, "an increment or decrement root"},
        {"one_case(", r.pat.op >= 316 && r.pat.op <= 319, "a switch root"},
        {"sym_offset(", r.pat.op == 229, "an I_IDSTK root"},
    };
    for (const Need& n : needs)
      if (r.expr.find(n.helper) != std::string::npos && !n.ok)
        error(w, "rule " + std::to_string(num) + ": the cost reads " + n.helper + "..., which needs " + n.what);
    checkNodeReads(r, w);
  }
  if (g.rules.count(r.number)) {
    error(w, "rule " + std::to_string(num) + " given twice (first at " + g.rules[r.number].where.file + ":" +
                 std::to_string(g.rules[r.number].where.line) + ")");
    return;
  }
  g.rules[r.number] = std::move(r);
}

void readFile(Grammar& g, const std::filesystem::path& path, std::set<std::string>& seen) {
  std::string key = std::filesystem::weakly_canonical(path).string();
  Where w{path.filename().string(), 0};
  if (!seen.insert(key).second) {
    error(w, "included twice");
    return;
  }
  std::ifstream in(path);
  if (!in) {
    error(w, "cannot read the file");
    return;
  }
  std::string family;
  std::string raw;
  while (std::getline(in, raw)) {
    ++w.line;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '%') {
      if (family.empty()) error(w, "rule before the file's %family line");
      parseRule(g, line, w, family);
      continue;
    }
    std::vector<std::string> ws = words(line);
    const std::string& d = ws[0];
    long v = 0;
    auto needInt = [&](size_t i, long& out) {
      if (i >= ws.size() || !parseInt(ws[i], out)) {
        error(w, d + ": expected a number");
        return false;
      }
      return true;
    };
    if (d == "%family" && ws.size() == 2) {
      family = ws[1];
      g.families.push_back({family, {}, w});
    } else if (d == "%rules") {
      if (family.empty()) {
        error(w, "%rules before %family");
        continue;
      }
      for (size_t i = 1; i < ws.size(); ++i) {
        std::string t = ws[i];
        if (!t.empty() && t.back() == ',') t.pop_back();
        Range r;
        if (!parseRange(t, r))
          error(w, "bad range " + ws[i]);
        else
          g.families.back().ranges.push_back(r);
      }
    } else if (d == "%nt" && ws.size() == 5) {
      Nonterm n;
      long num, cnt, bits;
      if (!needInt(1, num) || !needInt(3, cnt) || !needInt(4, bits)) continue;
      n.number = int(num);
      n.name = ws[2];
      n.rules = int(cnt);
      n.bits = int(bits);
      n.where = w;
      if (n.number != int(g.nts.size()) + 1) error(w, "nonterminal numbers must run 1, 2, 3, ... in order");
      if (g.ntByName.count(n.name) || sel::opCode(n.name)) error(w, "name " + n.name + " used twice");
      g.ntByName[n.name] = n.number;
      g.nts.push_back(n);
    } else if (d == "%include" && ws.size() == 2) {
      readFile(g, path.parent_path() / ws[1], seen);
    } else if (d == "%total" && needInt(1, v)) {
      g.total = v;
      g.figuresAt = w;
    } else if (d == "%chains" && needInt(1, v)) {
      g.chains = v;
      g.chainsNow = ws.size() == 3 && ws[2] == "now";
    } else if (d == "%closures" && needInt(1, v)) {
      g.closures = v;
      g.closuresNow = ws.size() == 3 && ws[2] == "now";
    } else if (d == "%kidlists" && needInt(1, v)) {
      g.kidlists = v;
    } else if (d == "%kids" && ws.size() == 3) {
      long k;
      if (needInt(1, k) && needInt(2, v)) g.kids[int(k)] = v;
    } else if (d == "%shape" && ws.size() == 3) {
      if (needInt(2, v)) g.shapes[ws[1]] = v;
    } else if (d == "%opcount" && ws.size() >= 3) {
      OpCount oc;
      oc.op = ws[1];
      if (!opOf(g, oc.op)) error(w, "unknown operator " + oc.op);
      if (!needInt(2, v)) continue;
      oc.count = int(v);
      oc.where = w;
      for (size_t i = 3; i < ws.size(); ++i) {
        Range r;
        if (!parseRange(ws[i], r))
          error(w, "bad range " + ws[i]);
        else
          oc.ranges.push_back(r);
      }
      g.opcounts.push_back(oc);
    } else if (d == "%groupcount" && ws.size() >= 3) {
      if (!needInt(1, v)) continue;
      std::vector<std::string> ops(ws.begin() + 2, ws.end());
      for (auto& o : ops)
        if (!opOf(g, o)) error(w, "unknown operator " + o);
      g.groups.push_back({{v, ops}, w});
    } else if (d == "%norule") {
      for (size_t i = 1; i < ws.size(); ++i) g.norule.push_back(ws[i]);
    } else if ((d == "%pass0" || d == "%pass1") && ws.size() >= 2) {
      // Several lines (one per family file, say) add up to one list.
      auto& pl = g.pass[d == "%pass1"];
      long count = 0;
      if (!needInt(1, count)) continue;
      pl.count = pl.count < 0 ? count : pl.count + count;
      pl.where = w;
      for (size_t i = 2; i < ws.size(); ++i) {
        Range r;
        if (!parseRange(ws[i], r))
          error(w, "bad range " + ws[i]);
        else
          pl.ranges.push_back(r);
      }
    } else if (d == "%opalias" && ws.size() == 3) {
      if (!sel::opCode(ws[2])) error(w, "unknown operator " + ws[2]);
      if (sel::opCode(ws[1]) || g.ntByName.count(ws[1])) error(w, "name " + ws[1] + " used twice");
      g.alias[ws[1]] = sel::opCode(ws[2]);
    } else if (d == "%extended" && ws.size() == 2) {
      g.extendedPath = (path.parent_path() / ws[1]).string();
      g.extendedAt = w;
    } else if (d == "%repeats" && needInt(1, v)) {
      g.repeats = v;
      g.repeatsAt = w;
    } else if (d == "%shared" && needInt(1, v)) {
      g.shared = v;
      g.sharedAt = w;
    } else if (d == "%ambiguous" && needInt(1, v)) {
      g.ambiguous = v;
    } else if (d == "%allops" && ws.size() == 1) {
      g.allOps = true;
    } else if (d == "%inneronly") {
      for (size_t i = 1; i < ws.size(); ++i) g.inneronly.push_back(ws[i]);
    } else {
      error(w, "unknown or malformed directive: " + line);
    }
  }
}

std::string shapeOf(const Rule& r) {
  if (r.chain) return "p";
  if (r.leaves.empty()) return "-";
  std::string s;
  for (auto& [path, nt] : r.leaves) {
    if (!s.empty()) s += ',';
    s += path.text();
  }
  return s;
}

int fieldBits(int count) {
  int bits = 1;
  while ((1 << bits) <= count) ++bits;
  return count <= 1 ? 1 : bits;
}

// Compares a figure: exact once the grammar is complete, an upper bound before.
void figure(const Where& w, const std::string& what, long have, long want, bool complete) {
  if (complete ? have != want : have > want)
    error(w, what + ": the grammar has " + std::to_string(have) + ", expected " + (complete ? "" : "at most ") +
                 std::to_string(want));
}

struct Tables {
  std::vector<std::vector<int>> kidLists;  // distinct lists, first the empty one
  std::map<int, int> ruleKidList;
  std::vector<std::string> shapeNames;
  std::map<int, int> ruleShape;
  std::map<int, int> ruleIndex;  // index among the rules of its left side
  std::vector<std::vector<int>> byLhs;
};

Tables check(Grammar& g) {
  Tables t;
  Where top = g.figuresAt;
  if (g.nts.empty()) error(top, "no %nt vocabulary");
  if (g.total <= 0) error(top, "no %total");
  for (const Nonterm& n : g.nts)
    if (n.bits != fieldBits(n.rules))
      error(n.where, "rule field of " + n.name + " must be " + std::to_string(fieldBits(n.rules)) + " bits for " +
                         std::to_string(n.rules) + " rules");

  // Family ranges: disjoint and covering 1..total.
  std::vector<int> owner(g.total > 0 ? g.total + 1 : 1, -1);
  for (size_t f = 0; f < g.families.size(); ++f) {
    const Family& fam = g.families[f];
    if (fam.ranges.empty()) error(fam.where, "family " + fam.name + " owns no %rules range");
    for (const Range& r : fam.ranges)
      for (int n = r.lo; n <= r.hi; ++n) {
        if (n < 1 || n > g.total) {
          error(fam.where, "range of " + fam.name + " leaves 1.." + std::to_string(g.total));
          break;
        }
        if (owner[n] >= 0)
          error(fam.where, "rule " + std::to_string(n) + " owned by " + g.families[owner[n]].name + " and " + fam.name);
        owner[n] = int(f);
      }
  }
  for (long n = 1; n <= g.total; ++n)
    if (owner[n] < 0) {
      error(top, "rule " + std::to_string(n) + " belongs to no family's %rules");
      break;
    }

  bool complete = g.total > 0 && long(g.rules.size()) == g.total;
  t.byLhs.assign(g.nts.size() + 1, {});
  std::set<int> normalRoots;
  std::map<std::string, long> shapeCount;
  std::map<int, long> kidCount;
  long chains = 0;
  std::set<int> sources;
  for (auto& [num, r] : g.rules) {
    if (num < 1 || num > g.total) {
      error(r.where, "rule number " + std::to_string(num) + " outside 1.." + std::to_string(g.total));
      continue;
    }
    if (owner[num] >= 0 && g.families[owner[num]].name != r.family)
      error(r.where, "rule " + std::to_string(num) + " lies in the range of " + g.families[owner[num]].name);
    if (r.pat.op) {
      std::string root(sel::opName(r.pat.op));
      for (auto& o : g.norule)
        if (o == root) error(r.where, root + " must root no rule");
      for (auto& o : g.inneronly)
        if (o == root) error(r.where, root + " may only occur inside a pattern");
      normalRoots.insert(r.pat.op);
    }
    for (auto& [path, op] : r.tests)
      for (auto& o : g.norule)
        if (o == sel::opName(op) && std::find(g.inneronly.begin(), g.inneronly.end(), o) == g.inneronly.end())
          error(r.where, o + " occurs in no rule");
    t.byLhs[r.lhs].push_back(num);
    std::string shape = shapeOf(r);
    if (!g.shapes.empty() && !g.shapes.count(shape))
      error(r.where, "rule " + std::to_string(num) + " has kid paths " + shape + ", which no %shape lists");
    shapeCount[shape]++;
    kidCount[int(r.leaves.size())]++;
    if (r.chain) {
      chains++;
      sources.insert(r.pat.nt);
    }
  }
  for (size_t nt = 1; nt <= g.nts.size(); ++nt) {
    const Nonterm& n = g.nts[nt - 1];
    figure(n.where, "rules with left side " + n.name, long(t.byLhs[nt].size()), n.rules, complete);
  }
  if (g.chains >= 0) figure(top, "chain rules", chains, g.chains, complete || g.chainsNow);
  if (g.closures >= 0) figure(top, "sources of chain rules", long(sources.size()), g.closures, complete || g.closuresNow);
  for (auto& [k, want] : g.kids)
    figure(top, "rules with " + std::to_string(k) + " kid(s)", kidCount[k], want, complete);
  for (auto& [s, want] : g.shapes) figure(top, "rules with kid paths " + s, shapeCount[s], want, complete);
  for (auto& [k, have] : kidCount)
    if (!g.kids.empty() && !g.kids.count(k)) error(top, "rules with " + std::to_string(k) + " kids are not allowed");

  // Per-operator figures hold for the operators they name whether or not the
  // rest of the grammar is present.
  std::map<int, std::vector<int>> byOp;
  for (auto& [num, r] : g.rules)
    if (r.pat.op) byOp[r.pat.op].push_back(num);
  for (const OpCount& oc : g.opcounts) {
    const auto& list = byOp[opOf(g, oc.op)];
    if (long(list.size()) != oc.count)
      error(oc.where, oc.op + " roots " + std::to_string(list.size()) + " rules, expected " + std::to_string(oc.count));
    for (int n : list)
      if (!oc.ranges.empty() && !inRanges(oc.ranges, n))
        error(oc.where, "rule " + std::to_string(n) + " of " + oc.op + " lies outside the stated rule numbers");
  }
  for (auto& [group, w] : g.groups) {
    long sum = 0;
    for (auto& o : group.second) sum += long(byOp[opOf(g, o)].size());
    if (sum != group.first)
      error(w, "operators of the group root " + std::to_string(sum) + " rules, expected " + std::to_string(group.first));
  }
  if (complete && g.allOps) {
    for (int op = sel::OP_FIRST; op <= sel::OP_EFUNCT; ++op) {
      std::string name(sel::opName(op));
      if (std::find(g.norule.begin(), g.norule.end(), name) != g.norule.end()) continue;
      if (!normalRoots.count(op)) error(top, name + " roots no rule");
    }
  }

  // Rules with a pass-0 action have a kid to prepare; those with a pass-1
  // action have a kid after the first.
  for (int k = 0; k < 2; ++k) {
    const auto& pl = g.pass[k];
    if (pl.count < 0) continue;
    long listed = 0;
    for (const Range& r : pl.ranges) listed += r.hi - r.lo + 1;
    if (listed != pl.count)
      error(pl.where, "the list names " + std::to_string(listed) + " rules, expected " + std::to_string(pl.count));
    for (const Range& r : pl.ranges)
      for (int n = r.lo; n <= r.hi; ++n) {
        auto it = g.rules.find(n);
        if (it == g.rules.end()) continue;
        size_t need = k == 0 ? 1 : 2;
        if (it->second.leaves.size() < need)
          error(pl.where, "rule " + std::to_string(n) + " has a pass-" + std::to_string(k) + " action but " +
                              std::to_string(it->second.leaves.size()) + " kid(s)");
      }
  }

  // Texts that stand in more than one rule: such rules differ only in their
  // cost conditions and actions.
  if (g.repeats >= 0) {
    std::map<std::string, int> texts;
    for (auto& [num, r] : g.rules) texts[r.text]++;
    long repeated = 0;
    for (auto& [text, n] : texts) repeated += n > 1;
    figure(g.repeatsAt, "rule texts that occur more than once", repeated, g.repeats, complete);
  }

  // Kid lists, shared between rules with equal lists, in order of first use.
  std::map<std::vector<int>, int> listIds;
  t.kidLists.push_back({});
  listIds[{}] = 0;
  for (auto& [num, r] : g.rules) {
    std::vector<int> list;
    for (auto& leaf : r.leaves) list.push_back(leaf.second);
    auto it = listIds.find(list);
    if (it == listIds.end()) {
      it = listIds.emplace(list, int(t.kidLists.size())).first;
      t.kidLists.push_back(list);
    }
    t.ruleKidList[num] = it->second;
    std::string shape = shapeOf(r);
    auto s = std::find(t.shapeNames.begin(), t.shapeNames.end(), shape);
    if (s == t.shapeNames.end()) {
      t.shapeNames.push_back(shape);
      s = t.shapeNames.end() - 1;
    }
    t.ruleShape[num] = int(s - t.shapeNames.begin());
  }
  if (g.kidlists >= 0) figure(top, "distinct kid lists", long(t.kidLists.size()), g.kidlists, complete);
  for (size_t nt = 1; nt < t.byLhs.size(); ++nt)
    for (size_t i = 0; i < t.byLhs[nt].size(); ++i) t.ruleIndex[t.byLhs[nt][i]] = int(i) + 1;
  return t;
}

// Rules that run the actions of the extended grammar's rule they name: that
// rule exists and has the same text (unless the pairing is declared an
// exception with '@!'), and the rule has a pass-0 or pass-1 action exactly
// when its extended rule has one.
void checkPairs(const Grammar& g, const Grammar& ext) {
  std::map<std::string, int> textsHere, textsThere;
  for (auto& [n, r] : g.rules) textsHere[r.text]++;
  for (auto& [n, r] : ext.rules) textsThere[r.text]++;
  long shared = 0, ambiguous = 0;
  for (auto& [n, r] : g.rules) {
    if (!r.paired) continue;
    ++shared;
    auto it = ext.rules.find(r.paired);
    if (it == ext.rules.end()) {
      error(r.where, "rule " + std::to_string(n) + " names extended rule " + std::to_string(r.paired) +
                         ", which that grammar does not have");
      continue;
    }
    const Rule& e = it->second;
    if (!r.pairedAsDeclared && e.text != r.text)
      error(r.where, "rule " + std::to_string(n) + " \"" + r.text + "\" runs the actions of extended rule " +
                         std::to_string(r.paired) + " \"" + e.text + "\", whose text differs");
    if (r.pairedAsDeclared && e.text == r.text)
      error(r.where, "rule " + std::to_string(n) + ": '@!' pairs rules whose texts differ; these are equal");
    if (textsHere[r.text] > 1 || textsThere[r.text] > 1) ++ambiguous;
    for (int k = 0; k < 2; ++k) {
      bool here = inRanges(g.pass[k].ranges, n), there = inRanges(ext.pass[k].ranges, r.paired);
      if (g.pass[k].count >= 0 && here != there)
        error(r.where, "rule " + std::to_string(n) + (there ? " lacks" : " has") + " the pass-" + std::to_string(k) +
                           " action that extended rule " + std::to_string(r.paired) + (there ? " has" : " lacks"));
    }
  }
  if (g.shared >= 0 && shared != g.shared)
    error(g.sharedAt, "rules that run extended actions: the grammar has " + std::to_string(shared) + ", expected " +
                          std::to_string(g.shared));
  if (g.ambiguous >= 0 && ambiguous != g.ambiguous)
    error(g.sharedAt, "shared rules whose text repeats: the grammar has " + std::to_string(ambiguous) + ", expected " +
                          std::to_string(g.ambiguous));
}

std::string cstr(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void emit(const Grammar& g, const Grammar& ext, const Tables& t, const std::filesystem::path& dir) {
  int nts = int(g.nts.size());
  int total = int(g.total);
  // Rule fields packed in nonterminal order into 32-bit words.
  std::vector<int> offset(nts + 1, 0);
  int bit = 0;
  for (int nt = 1; nt <= nts; ++nt) {
    int b = g.nts[nt - 1].bits;
    if (bit / 32 != (bit + b - 1) / 32) bit = (bit / 32 + 1) * 32;  // a field never straddles two words
    offset[nt] = bit;
    bit += b;
  }
  int stateWords = (bit + 31) / 32;

  std::ostringstream h;
  h << "// Generated by selgen from the grammar files; do not edit.\n#pragma once\n\n"
    << "namespace sel {\n"
    << "inline constexpr int NT_COUNT = " << nts << ";\n"
    << "inline constexpr int RULE_COUNT = " << total << ";\n"
    << "inline constexpr int STATE_FIELD_WORDS = " << stateWords << ";\n"
    << "inline constexpr int RULES_PRESENT = " << g.rules.size() << ";\n"
    << "inline constexpr int SHAPE_COUNT = " << t.shapeNames.size() << ";\n"
    << "inline constexpr int KIDLIST_COUNT = " << t.kidLists.size() << ";\n"
    << "// Rules of the grammar whose actions this one's paired rules run (0: none).\n"
    << "inline constexpr int PAIRED_RULE_COUNT = " << (g.extendedPath.empty() ? 0 : ext.total) << ";\n";
  for (const Nonterm& n : g.nts) h << "inline constexpr int NT_" << n.name << " = " << n.number << ";\n";
  h << "}  // namespace sel\n";

  std::ostringstream c;
  c << "// Generated by selgen from the grammar files; do not edit.\n"
    << "#include \"grammar_tables.h\"\n\nnamespace sel {\n\n";
  c << "const char* const _ntname[" << nts + 2 << "] = {nullptr,";
  for (const Nonterm& n : g.nts) c << " " << cstr(n.name) << ",";
  c << " nullptr};\n\n";
  c << "const char* const _string[" << total + 2 << "] = {\n  nullptr,\n";
  for (int n = 1; n <= total; ++n) {
    auto it = g.rules.find(n);
    c << "  " << (it == g.rules.end() ? "nullptr" : cstr(it->second.text)) << ",\n";
  }
  c << "  nullptr};\n\n";
  for (size_t i = 0; i < t.kidLists.size(); ++i) {
    c << "static const unsigned short kidlist_" << i << "[] = {";
    for (int nt : t.kidLists[i]) c << nt << ", ";
    c << "0};\n";
  }
  c << "\nconst unsigned short* const _nts[" << total + 2 << "] = {\n  nullptr,\n";
  for (int n = 1; n <= total; ++n) {
    auto it = t.ruleKidList.find(n);
    c << "  " << (it == t.ruleKidList.end() ? std::string("nullptr") : "kidlist_" + std::to_string(it->second))
      << ",\n";
  }
  c << "  nullptr};\n\n";
  for (int nt = 1; nt <= nts; ++nt) {
    c << "const unsigned short _decode_" << g.nts[nt - 1].name << "[] = {0";
    for (int r : t.byLhs[nt]) c << ", " << r;
    c << "};\n";
  }
  c << "\nconst unsigned short* const _decode[" << nts + 1 << "] = {nullptr";
  for (int nt = 1; nt <= nts; ++nt) c << ", _decode_" << g.nts[nt - 1].name;
  c << "};\nconst unsigned short _decode_size[" << nts + 1 << "] = {0";
  for (int nt = 1; nt <= nts; ++nt) c << ", " << t.byLhs[nt].size() + 1;
  c << "};\nconst unsigned char _field_bits[" << nts + 1 << "] = {0";
  for (int nt = 1; nt <= nts; ++nt) c << ", " << g.nts[nt - 1].bits;
  c << "};\nconst unsigned short _field_offset[" << nts + 1 << "] = {0";
  for (int nt = 1; nt <= nts; ++nt) c << ", " << offset[nt];
  c << "};\n\n";

  // Kid paths per shape.
  c << "const KidShape _shapes[" << t.shapeNames.size() << "] = {\n";
  for (const std::string& s : t.shapeNames) {
    std::vector<Path> paths;
    if (s == "p")
      paths.push_back(Path{});
    else if (s != "-") {
      std::stringstream ss(s);
      std::string part;
      while (std::getline(ss, part, ',')) {
        Path p;
        for (char ch : part) {
          if (ch == 'R') p.bits |= 1 << p.depth;
          ++p.depth;
        }
        paths.push_back(p);
      }
    }
    c << "  {" << paths.size() << ", {";
    for (size_t i = 0; i < 3; ++i) {
      Path p = i < paths.size() ? paths[i] : Path{};
      c << "{" << p.depth << ", " << p.bits << "}" << (i < 2 ? ", " : "");
    }
    c << "}},  // " << s << "\n";
  }
  c << "};\n\n";

  // Pattern tests and leaves, and the per-rule records.
  std::ostringstream tests, leaves, info;
  int ntests = 0, nleaves = 0;
  std::map<std::string, int> exprIds;
  std::vector<std::string> exprs;
  info << "const RuleInfo _rules[" << total + 2 << "] = {\n  {},\n";
  for (int n = 1; n <= total + 1; ++n) {
    auto it = g.rules.find(n);
    if (it == g.rules.end()) {
      info << "  {},\n";
      continue;
    }
    const Rule& r = it->second;
    int firstTest = ntests, firstLeaf = nleaves;
    for (auto& [p, op] : r.tests) {
      tests << "  {" << p.depth << ", " << p.bits << ", " << op << "},  // " << n << "\n";
      ++ntests;
    }
    if (!r.chain)
      for (auto& [p, nt] : r.leaves) {
        leaves << "  {" << p.depth << ", " << p.bits << ", " << nt << "},  // " << n << "\n";
        ++nleaves;
      }
    int expr = -1;
    if (r.costIsExpr) {
      auto e = exprIds.find(r.expr);
      if (e == exprIds.end()) {
        e = exprIds.emplace(r.expr, int(exprs.size())).first;
        exprs.push_back(r.expr);
      }
      expr = e->second;
    }
    info << "  {" << r.lhs << ", " << t.ruleIndex.at(n) << ", " << (r.chain ? r.pat.nt : 0) << ", "
         << t.ruleShape.at(n) << ", " << firstTest << ", " << r.tests.size() << ", " << firstLeaf << ", "
         << (r.chain ? 0 : r.leaves.size()) << ", " << (r.costIsExpr ? 0 : r.cost) << ", " << expr << "},\n";
  }
  info << "};\n\n";
  c << "const PatternStep _tests[" << std::max(ntests, 1) << "] = {\n" << (ntests ? tests.str() : "  {},\n")
    << "};\n\n";
  c << "const PatternStep _leaves[" << std::max(nleaves, 1) << "] = {\n" << (nleaves ? leaves.str() : "  {},\n")
    << "};\n\n";
  c << info.str();

  // Rules per root operator, ascending.
  std::vector<std::vector<int>> byOp(sel::OP_LAST - sel::OP_FIRST + 1);
  for (auto& [n, r] : g.rules)
    if (r.pat.op) byOp[r.pat.op - sel::OP_FIRST].push_back(n);
  c << "const unsigned short _op_rules[] = {\n";
  std::vector<int> start;
  int at = 0;
  for (auto& list : byOp) {
    start.push_back(at);
    for (int n : list) c << " " << n << ",";
    at += int(list.size());
    if (!list.empty()) c << "\n";
  }
  start.push_back(at);
  c << " 0};\nconst unsigned short _op_rules_start[" << start.size() << "] = {";
  for (int s : start) c << s << ", ";
  c << "};\n\n";

  // Closures: chain rules by source, from the highest rule number down.
  std::vector<std::vector<int>> bySource(nts + 1);
  for (auto& [n, r] : g.rules)
    if (r.chain) bySource[r.pat.nt].push_back(n);
  c << "const ChainRule _chains[] = {\n";
  std::vector<int> cstart;
  at = 0;
  for (int nt = 0; nt <= nts; ++nt) {
    cstart.push_back(at);
    auto& list = bySource[nt];
    std::sort(list.rbegin(), list.rend());
    for (int n : list) {
      const Rule& r = g.rules.at(n);
      c << "  {" << n << ", " << r.lhs << ", " << t.ruleIndex.at(n) << ", " << r.cost << "},  // "
        << g.nts[nt - 1].name << "\n";
    }
    at += int(list.size());
  }
  cstart.push_back(at);
  c << "  {0, 0, 0, 0}};\nconst unsigned short _chains_start[" << cstart.size() << "] = {";
  for (int s : cstart) c << s << ", ";
  c << "};\n\n";

  c << "const char* const _family[" << total + 2 << "] = {\n  nullptr,\n";
  for (int n = 1; n <= total; ++n) {
    const char* fam = nullptr;
    for (const Family& f : g.families)
      if (inRanges(f.ranges, n)) fam = f.name.c_str();
    c << "  " << (fam ? cstr(fam) : std::string("nullptr")) << ",\n";
  }
  c << "  nullptr};\n\n";
  c << "const unsigned char _action_passes[" << total + 2 << "] = {\n  0,";
  for (int n = 1; n <= total + 1; ++n) {
    int bits = 0;
    if (g.rules.count(n)) {
      bits = 4;
      for (int k = 0; k < 2; ++k)
        if (inRanges(g.pass[k].ranges, n)) bits |= 1 << k;
    }
    c << (n % 32 == 0 ? "\n  " : " ") << bits << ",";
  }
  c << "};\n\n";
  c << "const unsigned short _paired[" << total + 2 << "] = {\n  0,";
  for (int n = 1; n <= total + 1; ++n) {
    auto it = g.rules.find(n);
    c << (n % 16 == 0 ? "\n  " : " ") << (it == g.rules.end() ? 0 : it->second.paired) << ",";
  }
  c << "};\n\n";
  c << "const char* const _extended_string[] = {\n  nullptr,\n";
  for (int n = 1; !g.extendedPath.empty() && n <= ext.total; ++n) {
    auto it = ext.rules.find(n);
    c << "  " << (it == ext.rules.end() ? "nullptr" : cstr(it->second.text)) << ",\n";
  }
  c << "  nullptr};\n\n}  // namespace sel\n";

  std::ostringstream a;
  a << "// Generated by selgen from the grammar files; do not edit.\n"
    << "// Each grammar family registers its rules' actions (registerAction) in one\n"
    << "// function; the compiler calls them all before selection.\n#pragma once\n\nnamespace sel {\n";
  for (const Family& f : g.families) {
    std::string fn = f.name;
    for (char& ch : fn)
      if (ch == '-') ch = '_';
    a << "void register_" << fn << "_actions();\n";
  }
  a << "}  // namespace sel\n";

  std::ostringstream e;
  e << "// Generated by selgen from the grammar files; do not edit.\n"
    << "// Cost expressions of the grammar, one case per distinct expression.\n"
    << "template <class N>\nint evalCostExpr(int id, const N* p) {\n  switch (id) {\n";
  for (size_t i = 0; i < exprs.size(); ++i) e << "    case " << i << ": return static_cast<int>(" << exprs[i] << ");\n";
  e << "    default: break;\n  }\n  (void)p;\n  return 0x7fff;\n}\n";

  auto write = [&](const char* name, const std::string& text) {
    std::filesystem::path path = dir / name;
    std::ifstream old(path);
    std::stringstream have;
    have << old.rdbuf();
    if (old && have.str() == text) return;  // keep the time stamp, no needless rebuilds
    std::ofstream out(path.string() + ".tmp");
    out << text;
    out.close();
    std::filesystem::rename(path.string() + ".tmp", path);
  };
  std::filesystem::create_directories(dir);
  write("sel_generated.h", h.str());
  write("sel_tables.cpp", c.str());
  write("sel_costs.inc", e.str());
  write("sel_actions.h", a.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: selgen MAIN.grm OUT_DIR\n");
    return 2;
  }
  Grammar g;
  std::set<std::string> seen;
  readFile(g, argv[1], seen);
  Grammar ext;
  if (!g.extendedPath.empty()) {
    std::set<std::string> seenExt;
    readFile(ext, g.extendedPath, seenExt);
  }
  Tables t;
  if (g_errors.empty()) t = check(g);
  if (g_errors.empty() && !g.extendedPath.empty()) checkPairs(g, ext);
  if (g_errors.empty() && g.extendedPath.empty())
    for (auto& [n, r] : g.rules)
      if (r.paired) error(r.where, "rule " + std::to_string(n) + " names an extended rule, but no %extended grammar");
  if (!g_errors.empty()) {
    size_t shown = std::min<size_t>(g_errors.size(), 50);
    for (size_t i = 0; i < shown; ++i) std::fprintf(stderr, "%s\n", g_errors[i].c_str());
    if (shown < g_errors.size()) std::fprintf(stderr, "... and %zu more\n", g_errors.size() - shown);
    std::fprintf(stderr, "selgen: the grammar fails %zu check(s)\n", g_errors.size());
    return 1;
  }
  emit(g, ext, t, argv[2]);
  std::printf("selgen: %zu rules of %ld checked, tables written\n", g.rules.size(), g.total);
  return 0;
}
