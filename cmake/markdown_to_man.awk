# Turns a tool's Markdown manual into its man page, so that the two are one
# text: the manual's first heading "# NAME — what it does" gives the title and
# the NAME section, "##" headings sections, "###" subsections; paragraphs,
# "- " lists (with their indented continuation lines), fenced code, two-column
# tables (the header row left out: each row a tagged paragraph) and the
# numbered lists, inline `code`, **bold**, *italic* and [links](target) the
# manuals use.
# Characters beyond ASCII become groff's names for them; one it has no name
# for here stops the conversion, so the page never depends on the reader's
# encoding.
#   awk -v version=1.0.0 -f markdown_to_man.awk docs/oxhost.md > oxhost.1
BEGIN {
  kind = ""      # what the text collected in `text` is: "p", "item" or ""
  text = ""
  in_code = 0
  in_table = 0
  failed = 0
}

function fail(message) {
  printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
  failed = 1
  exit 1
}

# Characters beyond ASCII, by the names groff gives them.
function named_characters(s) {
  gsub(/—/, "\\(em", s)
  gsub(/–/, "\\(en", s)
  gsub(/×/, "\\(mu", s)
  gsub(/−/, "\\-", s)
  gsub(/±/, "\\(+-", s)
  gsub(/≥/, "\\(>=", s)
  gsub(/≤/, "\\(<=", s)
  gsub(/→/, "\\(->", s)
  gsub(/…/, "\\&...", s)
  gsub(/é/, "\\('e", s)
  gsub(/“/, "\\(lq", s)
  gsub(/”/, "\\(rq", s)
  gsub(/’/, "\\(cq", s)
  if (s ~ /[\200-\377]/) fail("a character the man page has no name for: " s)
  return s
}

# Text as roff reads it: backslashes written as such.
function escaped(s) {
  gsub(/\\/, "\\e", s)
  return named_characters(s)
}

# Code: as escaped text, with real minus signs, so that options can be
# searched for and copied.
function code(s) {
  s = escaped(s)
  gsub(/-/, "\\-", s)
  return s
}

# A line of output must not start with a control character.
function line_safe(s) {
  if (s ~ /^[.']/) return "\\&" s
  return s
}

# The inline markup of a paragraph.
function inline(s,    out, plain, c, rest, end, label, target, bold, italic) {
  out = ""
  plain = ""  # text between markup, escaped as a whole (a character may take several bytes)
  bold = 0
  italic = 0
  while (length(s) > 0) {
    c = substr(s, 1, 1)
    if (c == "`" || c == "*" || c == "[") {
      out = out escaped(plain)
      plain = ""
    }
    if (c == "`") {
      rest = substr(s, 2)
      end = index(rest, "`")
      if (end == 0) fail("an unclosed ` in: " s)
      out = out "\\fB" code(substr(rest, 1, end - 1)) "\\fR"
      s = substr(rest, end + 1)
    } else if (substr(s, 1, 2) == "**") {
      out = out (bold ? "\\fR" : "\\fB")
      bold = !bold
      s = substr(s, 3)
    } else if (c == "*" && (italic || substr(s, 2, 1) != " ")) {
      out = out (italic ? "\\fR" : "\\fI")
      italic = !italic
      s = substr(s, 2)
    } else if (c == "[" && match(s, /^\[[^]]*\]\([^)]*\)/)) {
      label = substr(s, 2, index(s, "]") - 2)
      target = substr(s, index(s, "](") + 2, RLENGTH - index(s, "](") - 2)
      out = out inline(label)
      if (target ~ /^https?:/) out = out " <" escaped(target) ">"
      s = substr(s, RLENGTH + 1)
    } else {
      plain = plain c
      s = substr(s, 2)
    }
  }
  out = out escaped(plain)
  if (bold || italic) fail("unclosed ** or * in a paragraph")
  return out
}

function flush() {
  if (kind == "p") print ".PP"
  else if (kind == "item") print ".IP " mark " 4"
  if (kind != "") print line_safe(inline(text))
  kind = ""
  text = ""
}

function add(line) {
  sub(/^[ \t]+/, "", line)
  text = text == "" ? line : text " " line
}

# The cells of a table row, split at the bars outside code.
function cells(row, parts,    n, i, c, cell, quoted) {
  n = 0
  cell = ""
  quoted = 0
  row = substr(row, 2)
  for (i = 1; i <= length(row); i++) {
    c = substr(row, i, 1)
    if (c == "`") quoted = !quoted
    if (c == "|" && !quoted) {
      sub(/^ +/, "", cell)
      sub(/ +$/, "", cell)
      parts[++n] = cell
      cell = ""
    } else {
      cell = cell c
    }
  }
  return n
}

in_code {
  if ($0 ~ /^ *```/) {
    print ".fi"
    print ".RE"
    in_code = 0
  } else {
    print line_safe(code(substr($0, code_indent + 1)))
  }
  next
}

# A fence indented under a list item belongs to the item.
/^ *```/ {
  item_code = kind == "item" && $0 ~ /^ /
  flush()
  if (!item_code) print ".PP"
  match($0, /^ */)
  code_indent = RLENGTH
  print ".RS " (item_code ? 6 : 4)
  print ".nf"
  in_code = 1
  next
}

/^# / {
  title = substr($0, 3)
  if (index(title, " — ") == 0) fail("the first heading must read \"# NAME — what it does\"")
  name = substr(title, 1, index(title, " — ") - 1)
  what = substr(title, index(title, " — ") + length(" — "))
  upper = toupper(name)
  printf ".TH %s 1 \"\" \"%s %s\" \"User Commands\"\n", upper, name, version
  print ".nh"
  print ".ad l"
  print ".SH NAME"
  print name " \\- " escaped(what)
  next
}

/^## / {
  flush()
  in_table = 0
  print ".SH " toupper(escaped(substr($0, 4)))
  next
}

/^### / {
  flush()
  in_table = 0
  print ".SS " escaped(substr($0, 5))
  next
}

/^\|/ {
  flush()
  if (!in_table) {  # the header row
    in_table = 1
    next
  }
  if ($0 ~ /^\|[-|: ]+\|$/) next
  if (cells($0, part) != 2) fail("a table row without two cells: " $0)
  print ".TP"
  print line_safe(inline(part[1]))
  print line_safe(inline(part[2]))
  next
}

/^- / {
  flush()
  in_table = 0
  kind = "item"
  mark = "\\(bu"
  add(substr($0, 3))
  next
}

/^[0-9]+\. / {
  flush()
  in_table = 0
  kind = "item"
  mark = substr($0, 1, index($0, " ") - 1)
  add(substr($0, index($0, " ") + 1))
  next
}

/^[ \t]*$/ {
  flush()
  in_table = 0
  next
}

{
  if (kind == "item" && $0 !~ /^  /) flush()
  if (kind == "") kind = "p"
  add($0)
}

END {
  if (failed) exit 1
  if (in_code) fail("an unclosed code block")
  flush()
}
