# Prints the lines of a Markdown file's sh code blocks, continuation lines
# (ending in a backslash) joined; with -v from=HEADING, only from that
# heading line on.
#   awk [-v from='## Examples'] -f sh-lines.awk manual.md
from != "" && !started { if ($0 == from) started = 1; next }
/^```sh$/ { code = 1; next }
/^```/ { code = 0 }
code { line = line $0; if (sub(/\\$/, "", line)) next; print line; line = "" }
