// Node printers of schema definitions and triggers.
#include "formatter/yprinternodes.h"

namespace qv::ynodes {

void create_table(P &p, N n)
{
    c(p, n, 0);
    kw(p, "TABLE", true, true);
    c(p, n, 1);
    sym(p, "(", true);
    {
        // The guards live only inside this block, so the newline and closing parenthesis below are
        // printed after both have been released.
        Indented ind(p);
        // FListFixed holds the length of child 2 only while that child is printed in this block.
        Push<int> fixed(p.FListFixed, static_cast<int>(n->child(2)->length));
        c(p, n, 2);
    }
    nl(p);
    sym(p, ")");
}
void create_view(P &p, N n)
{
    c(p, n, 0);
    kw(p, "VIEW", true, true);
    c(p, n, 1);
    c(p, n, 2);
    c(p, n, 3);
    // This guard is declared partway through the function and lasts until the return, so only
    // child 4 is printed under it.
    Indented ind(p);
    c(p, n, 4);
}
void create_index(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    kw(p, "INDEX", true, true);
    c(p, n, 2);
    // Only the ON keyword and child 3 fall under this guard.
    Indented ind(p);
    kw(p, "ON", false, true);
    c(p, n, 3);
}
void unique(P &p, N) { kw(p, "UNIQUE", true); }
void bitmap(P &p, N) { kw(p, "BITMAP", true); }
void create_sequence(P &p, N n)
{
    c(p, n, 0);
    kw(p, "SEQUENCE", true, true);
    c(p, n, 1);
    Indented ind(p);
    kw(p, "START");
    kw(p, "WITH", true, true);
    // Children 2 to 6 each follow one keyword, and a newline separates each pair from the next; no
    // newline follows child 6.
    t(p, n, 2);
    nl(p);
    kw(p, "MINVALUE", false, true);
    t(p, n, 3);
    nl(p);
    kw(p, "MAXVALUE", false, true);
    t(p, n, 4);
    nl(p);
    kw(p, "INCREMENT");
    kw(p, "BY", true, true);
    t(p, n, 5);
    nl(p);
    kw(p, "CACHE", false, true);
    t(p, n, 6);
}
void constraint_pk(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "PRIMARY");
    kw(p, "KEY", true, p.options.SpaceBeforeParens);
    c(p, n, 1);
}
void constraint_fk(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "FOREIGN");
    kw(p, "KEY", true, p.options.SpaceBeforeParens);
    c(p, n, 1);
    // The second guard nests inside the first until the return, so the REFERENCES part is under
    // both guards while the FOREIGN KEY part is under one.
    Indented ind2(p);
    kw(p, "REFERENCES", false, true);
    c(p, n, 2);
    c(p, n, 3);
}
void constraint_un(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "UNIQUE", false, p.options.SpaceBeforeParens);
    c(p, n, 1);
}
void constraint_ch(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "CHECK");
    c(p, n, 1);
}
void alter_table(P &p, N n)
{
    kw(p, "ALTER", false, true);
    kw(p, "TABLE", false, true);
    c(p, n, 0);
    c(p, n, 1);
}
void alter_target_add(P &p, N n) { kw(p, "ADD", true, true); c(p, n, 0); }
// The table and column printers share this; each passes its object keyword, and a gap separates
// child 1 from child 2.
void commentOn(P &p, N n, const char *what)
{
    kw(p, "COMMENT", false, true);
    kw(p, "ON", false, true);
    kw(p, what, false, true);
    c(p, n, 0);
    c(p, n, 1);
    gap(p);
    c(p, n, 2);
}
void comment_on_table(P &p, N n) { commentOn(p, n, "TABLE"); }
void comment_on_column(P &p, N n) { commentOn(p, n, "COLUMN"); }
void create_trigger(P &p, N n)
{
    c(p, n, 0);
    kw(p, "TRIGGER", true, true);
    c(p, n, 1);
    // Child 4 decides the layout. When it is present, it sits inside the indented block with a
    // newline on each side, and that trailing newline already starts the next line.
    const bool rowClause = !isEmpty(n, 4);
    {
        Indented ind(p);
        c(p, n, 2);
        c(p, n, 3);
        if (rowClause) {
            nl(p);
            c(p, n, 4);
            nl(p);
        }
    }
    if (!rowClause)
        nl(p);   // what follows the event clause starts its own line
    c(p, n, 5);
    c(p, n, 6);
    // The gap is placed only when child 7 has content, so an empty last child adds no blank.
    if (!isEmpty(n, 7))
        gap(p);
    c(p, n, 7);
}
void before(P &p, N) { kw(p, "BEFORE", false, true); }
void after(P &p, N) { kw(p, "AFTER", false, true); }
void instead(P &p, N) { kw(p, "INSTEAD"); kw(p, "OF", true, true); }
void trigger_condition_on_name(P &p, N n)
{
    c(p, n, 0);
    kw(p, "ON", true, true);
    c(p, n, 1);
}
void trigger_condition_on_db(P &p, N n)
{
    c(p, n, 0);
    kw(p, "ON", true, true);
    kw(p, "DATABASE");
}
void dml_delete(P &p, N) { kw(p, "DELETE"); }
void dml_insert(P &p, N) { kw(p, "INSERT"); }
void dml_update(P &p, N n)
{
    kw(p, "UPDATE");
    kw(p, "OF", true, true);
    c(p, n, 0);
}
void for_each_row(P &p, N)
{
    kw(p, "FOR");
    kw(p, "EACH", true, true);
    kw(p, "ROW", false, true);
}
void begin(P &p, N n)
{
    kw(p, "BEGIN");
    // Comments attached to the node are written right after the BEGIN keyword.
    p.NodeComments(n);
}
void associate(P &p, N) { kw(p, "ASSOCIATE"); kw(p, "STATISTICS", true); }

} // namespace qv::ynodes
