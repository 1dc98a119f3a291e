/*
 * Keeps a table of compiled formulas and an index of which formulas read which cells, and computes
 * only the formulas a change reaches. cellChanged queues cell positions. recalc then re-reads the
 * whole workbook if rebuildLater was called; next, applyPending recompiles changed formulas and
 * marks dirty, breadth first, the formulas that read a changed cell or formula; last, computeDirty
 * runs the dirty ones. Impl is also the EvalContext that runProgram reads through: reading a
 * formula that is still dirty stops the run, the engine computes that formula first on an explicit
 * stack, then runs the reader again. Computed values go back to the host through formulaResult,
 * and only when they differ from the last reported one.
 */
#include "FormulaEngine.h"

#include "FormulaEval.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace cellctrl::formula {

// An empty cell gives its stored number, or a blank when it has none. Text in a cell typed as text
// stays text. Other text becomes a number when it parses, so "2024-1-5" gives a date number and
// "abc" stays text.
Value inputValue(const CellInput &in)
{
    if (in.text.isEmpty())
        return in.number ? Value::num(*in.number, in.date) : Value();
    if (in.asText)
        return Value::str(in.text);
    double x = 0;
    bool date = false;
    if (numberFromText(in.text, x, &date))
        return Value::num(x, date);
    return Value::str(in.text);
}

namespace {

// Packs a position into one map key: the column in the low 16 bits, the row in the 24 bits above
// it, the sheet from bit 40 up. Sheet 1, column 3, row 5 gives (1 << 40) | (5 << 16) | 3. Keys
// stay distinct while columns fit in 16 bits and rows in 24.
quint64 cellKey(int sheet, int col, int row)
{
    return (quint64(quint32(sheet)) << 40) | (quint64(quint32(row)) << 16) | quint64(quint32(col));
}

// Key of one column of one sheet, for columnDeps_, which is a separate map from the cell keys: the
// column in the low 16 bits, the sheet above it.
quint64 columnKey(int sheet, int col)
{
    return (quint64(quint32(sheet)) << 16) | quint64(quint32(col));
}

// Ranges wider than this are kept in one list per workbook instead of one entry per column.
constexpr int WideRange = 16;

// Done: the value is current. Dirty: it must be computed. InProgress: it is being run on the
// evaluation stack, so a read of it from a formula it waits on is a cycle.
enum class State : quint8 { Done, Dirty, InProgress };

// One formula's slot in cells_. Its id is the slot index, stable while alive is true; a removed
// slot is reset to default and reused.
struct FormulaCell {
    int sheet = 0, col = 0, row = 0;
    QString source;
    Program program;
    bool compiled = false;
    QString compileError;
    bool dynamic = false;            // reaches cells only known when it runs: computed each time
    std::vector<Ref> precedents;     // as registered in the dependents index
    Value value;
    // True once the value has been handed to the host; finish() skips the report when this is set
    // and the value is unchanged.
    bool reported = false;
    State state = State::Done;       // markDirty() starts every new formula
    // Id of the formula whose run pushed this one onto the evaluation stack, -1 for the root; used
    // to walk a cycle back.
    int parent = -1;
    // False for a slot on the free list; stale ids in dirty_ or on the stack are skipped through
    // it.
    bool alive = false;
};

// A range read by formula id, found by forEachDependent and tested against the changed cell with
// contains().
struct RangeDep {
    Ref ref;
    int id;
};

} // namespace

// Holds the engine's state and is the EvalContext programs read through; the sheet, col, row and
// waiting fields it sets belong to that base.
class FormulaEngine::Impl : public EvalContext
{
public:
    explicit Impl(FormulaHost &host) : host_(host) {}

    FormulaHost &host_;
    // Starts true, so the first recalc reads every formula from the host.
    bool rebuild_ = true;
    std::vector<Ref> pending_;      // single cells whose content changed
    quint64 evaluations_ = 0;

    // Indexed by formula id. Removed ids go to free_, and addFormula takes them back before
    // growing the vector.
    std::vector<FormulaCell> cells_;
    std::vector<int> free_;
    std::unordered_map<quint64, int> index_;                 // cell -> formula
    std::unordered_map<quint64, std::vector<int>> cellDeps_; // cell -> formulas reading it
    // A narrow range is listed once under each column it spans.
    std::unordered_map<quint64, std::vector<RangeDep>> columnDeps_;   // (sheet, col) -> ranges
    std::vector<RangeDep> wideDeps_;
    // Formulas whose reads are not known before they run; applyPending marks them dirty whenever a
    // cell changed.
    std::unordered_set<int> dynamic_;

    // evaluation state
    std::vector<int> dirty_;
    std::vector<int> stack_;
    // Dirty formulas read by the current run, in the order read.
    std::vector<int> missing_;
    // The InProgress formula the current run read, or -1.
    int cycleHit_ = -1;
    bool tracking_ = true;       // false: dirty cells are read as they stand (evaluate())

    // ---- EvalContext
    Value cellValue(int sheet, int col, int row) override
    {
        auto it = index_.find(cellKey(sheet, col, row));
        if (it != index_.end())
            return formulaValue(it->second);
        CellInput in;
        if (!host_.cellInput(sheet, col, row, in))
            return {};
        return inputValue(in);
    }
    // Visits the host's stored cells of the range, replacing a formula cell's stored input with
    // its computed value. Blank values are skipped, so functions see only cells with something in
    // them.
    void visitRange(const Ref &range, const std::function<void(int, int, const Value &)> &visit) override
    {
        host_.visitInputs(range, [&](int col, int row, const CellInput &in) {
            auto it = index_.find(cellKey(range.sheet, col, row));
            if (it != index_.end()) {
                const Value v = formulaValue(it->second);
                if (v.type != Value::Blank)
                    visit(col, row, v);
                return;
            }
            const Value v = inputValue(in);
            if (v.type != Value::Blank)
                visit(col, row, v);
        });
    }
    int sheetCount() const override { return host_.sheetCount(); }
    int sheetCols(int sheet) const override { return host_.sheetCols(sheet); }
    int sheetRows(int sheet) const override { return host_.sheetRows(sheet); }

    // How a run reads another formula while tracking. Done gives its value. InProgress means the
    // run reads a formula that is waiting on it, so that formula is recorded as the cycle end and
    // the read gives #CYCLE!. Dirty is recorded in missing_ and sets waiting, which stops
    // runProgram after the current op; the blank returned is thrown away. With tracking off, the
    // last value is given as it stands.
    Value formulaValue(int id)
    {
        FormulaCell &f = cells_[size_t(id)];
        if (!tracking_ || f.state == State::Done)
            return f.value;
        if (f.state == State::InProgress) {
            cycleHit_ = id;
            return Value::err(ErrorCode::Cycle);
        }
        missing_.push_back(id);
        waiting = true;
        return {};
    }

    // ---- the formula table and the dependents index

    void clear()
    {
        cells_.clear();
        free_.clear();
        index_.clear();
        cellDeps_.clear();
        columnDeps_.clear();
        wideDeps_.clear();
        dynamic_.clear();
        dirty_.clear();
    }

    // Files each precedent where forEachDependent looks: single cells by cell key, wide ranges in
    // wideDeps_, narrow ranges under each column. B1:D10 on sheet 0 adds one RangeDep under
    // columns 2, 3 and 4.
    void registerPrecedents(int id)
    {
        FormulaCell &f = cells_[size_t(id)];
        for (const Ref &r : f.precedents) {
            if (r.isCell()) {
                cellDeps_[cellKey(r.sheet, r.col1, r.row1)].push_back(id);
            } else if (r.col2 - r.col1 >= WideRange) {
                wideDeps_.push_back({r, id});
            } else {
                for (int c = r.col1; c <= r.col2; ++c)
                    columnDeps_[columnKey(r.sheet, c)].push_back({r, id});
            }
        }
        if (f.dynamic)
            dynamic_.insert(id);
    }

    // Undoes registerPrecedents from the same f.precedents, so it has to run before those are
    // cleared or recompiled. Lists left empty are erased so the maps keep no dead keys.
    void unregisterPrecedents(int id)
    {
        FormulaCell &f = cells_[size_t(id)];
        auto dropRange = [id](std::vector<RangeDep> &v) {
            v.erase(std::remove_if(v.begin(), v.end(), [id](const RangeDep &d) { return d.id == id; }), v.end());
        };
        for (const Ref &r : f.precedents) {
            if (r.isCell()) {
                auto it = cellDeps_.find(cellKey(r.sheet, r.col1, r.row1));
                if (it != cellDeps_.end()) {
                    auto &v = it->second;
                    v.erase(std::remove(v.begin(), v.end(), id), v.end());
                    if (v.empty())
                        cellDeps_.erase(it);
                }
            } else if (r.col2 - r.col1 >= WideRange) {
                // Drops every wide entry of this id at once; a second wide range of the same
                // formula finds nothing more to drop.
                dropRange(wideDeps_);
            } else {
                for (int c = r.col1; c <= r.col2; ++c) {
                    auto it = columnDeps_.find(columnKey(r.sheet, c));
                    if (it != columnDeps_.end()) {
                        dropRange(it->second);
                        if (it->second.empty())
                            columnDeps_.erase(it);
                    }
                }
            }
        }
        f.precedents.clear();
        dynamic_.erase(id);
    }

    // The cells a program reads: its references, and the targets of OffsetCell calls whose
    // arguments are constants ("OffsetCell(CurCell(), 0, 0, -1)"). Offsets computed from cell
    // values make the formula dynamic.
    void analyse(FormulaCell &f)
    {
        // Runs the program over a stack of abstract values instead of real ones: Num for a
        // constant known before running, Reference for a known reference, Unknown for anything
        // else. That is enough to fold the constant offsets of OffsetCell and find its target
        // without reading any cell.
        struct Abs {
            enum Kind { Unknown, Num, Reference } kind = Unknown;
            double num = 0;
            Ref ref;
        };
        const Program &p = f.program;
        std::vector<Abs> st;
        // joins[pc] counts the then-branches whose closing Jump lands at pc; the extra slot covers
        // a jump to the end of the program.
        std::vector<int> joins(p.ops.size() + 1, 0);
        // A volatile program is dynamic whatever it reads.
        f.dynamic = p.isVolatile;
        // Pops n values and keeps their order, with out[0] the deepest. If the stack runs short,
        // the missing ones stay Unknown instead of popping past the bottom.
        auto popN = [&](int n) {
            std::vector<Abs> out(static_cast<size_t>(n));
            for (int i = n - 1; i >= 0; --i) {
                if (!st.empty()) {
                    out[size_t(i)] = st.back();
                    st.pop_back();
                }
            }
            return out;
        };
        // Runs to ops.size() inclusive, so a join at the program's end is handled before the loop
        // stops.
        for (size_t pc = 0; pc <= p.ops.size(); ++pc) {
            // At an If's end the top stands for either branch, so a constant it held is no longer
            // known and becomes Unknown.
            for (int j = 0; j < joins[pc] && !st.empty(); ++j)
                st.back() = Abs();
            if (pc == p.ops.size())
                break;
            const Op &op = p.ops[pc];
            switch (op.code) {
            case OpCode::Number:
                st.push_back({Abs::Num, p.numbers[size_t(op.a)], {}});
                break;
            case OpCode::Reference:
                f.precedents.push_back(p.refs[size_t(op.a)]);
                st.push_back({Abs::Reference, 0, p.refs[size_t(op.a)]});
                break;
            case OpCode::String: case OpCode::Bool: case OpCode::Error: case OpCode::Missing:
                st.push_back({});
                break;
            case OpCode::Neg: {
                // Folds the sign of a constant, so OffsetCell(CurCell(), -1, 0) still has a known
                // offset.
                Abs a = popN(1)[0];
                if (a.kind == Abs::Num)
                    a.num = -a.num;
                else
                    a = Abs();
                st.push_back(a);
                break;
            }
            case OpCode::Percent:
                popN(1);
                st.push_back({});
                break;
            case OpCode::Add: case OpCode::Sub: case OpCode::Mul: case OpCode::Div: case OpCode::Pow:
            case OpCode::Concat: case OpCode::Eq: case OpCode::Ne: case OpCode::Lt: case OpCode::Gt:
            case OpCode::Le: case OpCode::Ge: {
                const auto ab = popN(2);
                Abs r;
                // Only Add, Sub and Mul of two constants are folded; any other result is Unknown.
                if (ab[0].kind == Abs::Num && ab[1].kind == Abs::Num) {
                    if (op.code == OpCode::Add)
                        r = {Abs::Num, ab[0].num + ab[1].num, {}};
                    else if (op.code == OpCode::Sub)
                        r = {Abs::Num, ab[0].num - ab[1].num, {}};
                    else if (op.code == OpCode::Mul)
                        r = {Abs::Num, ab[0].num * ab[1].num, {}};
                }
                st.push_back(r);
                break;
            }
            case OpCode::Call: {
                const auto args = popN(op.b);
                Abs r;
                // CurCell is the formula's own position.
                if (op.a == FnCurCell) {
                    r = {Abs::Reference, 0, Ref::cell(f.sheet, f.col, f.row)};
                } else if (op.a == FnOffsetCell) {
                    bool constant = args[0].kind == Abs::Reference;
                    for (size_t i = 1; i < args.size(); ++i)
                        constant = constant && args[i].kind == Abs::Num;
                    if (!constant) {
                        f.dynamic = true;
                    } else {
                        // Offsets: column args[1], row args[2], sheet args[3] when given. In C5
                        // (column 3, row 5) of sheet 2, OffsetCell(CurCell(), 0, -1) moves the
                        // reference to column 3, row 4, sheet 2.
                        const double ds = args.size() > 3 ? args[3].num : 0;
                        const double dc = args[1].num, dr = args[2].num;
                        // Offsets too large to point at a cell are not applied, which keeps the
                        // int conversions in range; such a call adds no precedent.
                        if (std::abs(dc) <= MaxFormulaCol && std::abs(dr) <= MaxFormulaRow && std::abs(ds) <= 1e6) {
                            Ref t = args[0].ref;
                            t.sheet += int(std::trunc(ds));
                            t.col1 += int(std::trunc(dc));
                            t.col2 += int(std::trunc(dc));
                            t.row1 += int(std::trunc(dr));
                            t.row2 += int(std::trunc(dr));
                            // A target off the sheet adds no precedent and leaves the call's
                            // result Unknown.
                            if (t.sheet >= 0 && t.col1 >= 1 && t.row1 >= 1 && t.col2 <= MaxFormulaCol
                                && t.row2 <= MaxFormulaRow) {
                                f.precedents.push_back(t);
                                r = {Abs::Reference, 0, t};
                            }
                        }
                    }
                }
                st.push_back(r);
                break;
            }
            // The condition is consumed; the stack then holds what each branch pushes.
            case OpCode::JumpIfFalse:
                popN(1);
                break;
            case OpCode::Jump:
                // The then-branch's value: the else-branch pushes the one that stands for both.
                popN(1);
                // A jump target outside the program is not counted.
                if (op.a >= 0 && size_t(op.a) <= p.ops.size())
                    ++joins[size_t(op.a)];
                break;
            }
        }
        // A reference read twice is registered once.
        std::sort(f.precedents.begin(), f.precedents.end(), [](const Ref &a, const Ref &b) {
            return std::tie(a.sheet, a.row1, a.col1, a.row2, a.col2) < std::tie(b.sheet, b.row1, b.col1, b.row2, b.col2);
        });
        // unique drops only neighbours, hence the sort that brings equal references together;
        // without it a formula could sit twice in one dependents list.
        f.precedents.erase(std::unique(f.precedents.begin(), f.precedents.end()), f.precedents.end());
    }

    // Compiles against the host's names. A failed compile keeps its message, an empty program and
    // no precedents, and runs as #NAME? in evaluate.
    void compile(FormulaCell &f)
    {
        CompileResult r = compileFormula(f.source, f.sheet, host_);
        f.compiled = r.ok;
        f.compileError = r.error;
        f.program = r.ok ? std::move(r.program) : Program();
        // analyse appends, so the precedents of an earlier compile are cleared first.
        f.precedents.clear();
        if (r.ok)
            analyse(f);
    }

    // Takes a free slot before growing cells_ and resets it, so nothing of a removed formula
    // survives. The new formula stays Done until the caller marks it: rebuild marks all of them,
    // and applyPending calls markDirty.
    int addFormula(int sheet, int col, int row, const QString &source)
    {
        int id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
            cells_[size_t(id)] = FormulaCell();
        } else {
            id = int(cells_.size());
            cells_.emplace_back();
        }
        FormulaCell &f = cells_[size_t(id)];
        f.sheet = sheet;
        f.col = col;
        f.row = row;
        f.source = source;
        f.alive = true;
        compile(f);
        index_[cellKey(sheet, col, row)] = id;
        registerPrecedents(id);
        return id;
    }

    // Unregisters while the precedents are still in the slot, then resets the slot (alive becomes
    // false) and frees the id.
    void removeFormula(int id)
    {
        unregisterPrecedents(id);
        FormulaCell &f = cells_[size_t(id)];
        index_.erase(cellKey(f.sheet, f.col, f.row));
        f = FormulaCell();
        free_.push_back(id);
    }

    // Reads the host's formulas afresh and marks them all dirty. The new slots have reported
    // false, so their computed values go to the host again. Pending cells are dropped because
    // their formulas were just read.
    void rebuild()
    {
        clear();
        host_.visitFormulas([&](int sheet, int col, int row, const QString &source) {
            addFormula(sheet, col, row, source);
        });
        for (size_t id = 0; id < cells_.size(); ++id) {
            cells_[id].state = State::Dirty;
            dirty_.push_back(int(id));
        }
        rebuild_ = false;
        pending_.clear();
    }

    // Calls visit for each formula reading the cell: readers of that cell alone, ranges under its
    // column that contain it, and wide ranges, which are scanned in full for each cell asked
    // about. A formula found twice is visited twice; markDirty ignores the repeat.
    template <class F> void forEachDependent(int sheet, int col, int row, F visit)
    {
        auto it = cellDeps_.find(cellKey(sheet, col, row));
        if (it != cellDeps_.end()) {
            for (int id : it->second)
                visit(id);
        }
        auto ct = columnDeps_.find(columnKey(sheet, col));
        if (ct != columnDeps_.end()) {
            for (const RangeDep &d : ct->second) {
                if (d.ref.sheet == sheet && d.ref.contains(col, row))
                    visit(d.id);
            }
        }
        for (const RangeDep &d : wideDeps_) {
            if (d.ref.sheet == sheet && d.ref.contains(col, row))
                visit(d.id);
        }
    }

    // Marks the formula and everything that reads it, directly or through others, dirty.
    void markDirty(int id, std::vector<int> &queue)
    {
        // Marks just this one; queueing it makes propagate() visit its readers. A formula already
        // Dirty is not queued again, which ends the walk at cycles and at shared readers.
        FormulaCell &f = cells_[size_t(id)];
        if (f.state == State::Dirty)
            return;
        f.state = State::Dirty;
        dirty_.push_back(id);
        queue.push_back(id);
    }

    // Works through the changed cells first, then the cells of queued formulas. markDirty appends
    // to queue while it is being walked, so the loop runs until no new formula gets marked.
    void propagate(std::vector<int> &queue, std::vector<Ref> &cells)
    {
        // Breadth first over an explicit queue: no recursion, whatever the chain's length.
        size_t qi = 0, ci = 0;
        while (qi < queue.size() || ci < cells.size()) {
            Ref at;
            if (ci < cells.size()) {
                at = cells[ci++];
            } else {
                const FormulaCell &f = cells_[size_t(queue[qi++])];
                at = Ref::cell(f.sheet, f.col, f.row);
            }
            forEachDependent(at.sheet, at.col1, at.row1, [&](int dep) { markDirty(dep, queue); });
        }
    }

    // Moves pending_ out first. For each changed cell, an unchanged formula is just marked dirty.
    // A changed or removed formula is dropped from the table and indexes, and a new source is
    // compiled in its place and marked. A cell left without a formula goes into changed, so its
    // readers are marked.
    void applyPending()
    {
        std::vector<int> queue;
        std::vector<Ref> changed;
        std::vector<Ref> pending;
        pending.swap(pending_);
        for (const Ref &c : pending) {
            const QString source = host_.formulaAt(c.sheet, c.col1, c.row1);
            auto it = index_.find(cellKey(c.sheet, c.col1, c.row1));
            if (it != index_.end()) {
                FormulaCell &f = cells_[size_t(it->second)];
                if (f.source == source) {
                    markDirty(it->second, queue);
                    continue;
                }
                // A formula that changed or went: the cells it was shown in change too.
                removeFormula(it->second);
            }
            if (!source.isEmpty())
                markDirty(addFormula(c.sheet, c.col1, c.row1, source), queue);
            else
                changed.push_back(c);
        }
        // Dynamic formulas may read any cell, so any change marks them.
        if (!pending.empty()) {
            for (int id : dynamic_)
                markDirty(id, queue);
        }
        propagate(queue, changed);
    }

    // Marks the formula done and counts the computation. The host hears of the value only the
    // first time or when it differs, so a recompute that gives the same 42 sends nothing.
    void finish(int id, const Value &v)
    {
        FormulaCell &f = cells_[size_t(id)];
        f.state = State::Done;
        ++evaluations_;
        if (f.reported && f.value == v)
            return;
        f.value = v;
        f.reported = true;
        host_.formulaResult(f.sheet, f.col, f.row, v);
    }

    // Computes root and the dirty formulas it reads, using an explicit stack instead of recursion.
    // A run that read dirty formulas leaves its formula InProgress on the stack under them and
    // runs it again when they are done. For A1 = B1 and B1 = A1: A1 reads B1, so B1 is pushed; B1
    // reads A1, which is InProgress, so B1 and then A1 get #CYCLE!.
    void evaluate(int root)
    {
        stack_.clear();
        stack_.push_back(root);
        cells_[size_t(root)].parent = -1;
        while (!stack_.empty()) {
            const int x = stack_.back();
            FormulaCell &f = cells_[size_t(x)];
            // Slots freed since they were pushed are dropped here, and so are formulas already
            // finished as another's precedent or in a cycle.
            if (!f.alive || f.state == State::Done) {
                stack_.pop_back();
                continue;
            }
            f.state = State::InProgress;
            missing_.clear();
            cycleHit_ = -1;
            // The position the program runs in.
            sheet = f.sheet;
            col = f.col;
            row = f.row;
            Value v = f.compiled ? runProgram(f.program, *this) : Value::err(ErrorCode::Name);
            // Reset for the next run.
            waiting = false;
            if (!missing_.empty()) {
                // Compute what it read first, then run it again; the first one read on top. A
                // cycle met in the same run waits too: it may come from a guess made before.
                const std::vector<int> need = missing_;
                for (auto it = need.rbegin(); it != need.rend(); ++it) {
                    if (cells_[size_t(*it)].state == State::Dirty) {
                        // parent records the reader, so a cycle found below can be walked back up
                        // to it.
                        cells_[size_t(*it)].parent = x;
                        stack_.push_back(*it);
                    }
                }
                continue;
            }
            if (cycleHit_ >= 0) {
                // Every formula from this one back up to the one it read forms the cycle.
                int y = x;
                // Walks up through parent, giving each formula #CYCLE! until it reaches the one
                // that was read; guard bounds the walk by the number of slots.
                for (size_t guard = 0; y >= 0 && guard <= cells_.size(); ++guard) {
                    finish(y, Value::err(ErrorCode::Cycle));
                    if (y == cycleHit_)
                        break;
                    y = cells_[size_t(y)].parent;
                }
                // Only x leaves the stack now; the others marked Done are popped when they reach
                // the top.
                stack_.pop_back();
                continue;
            }
            finish(x, v);
            stack_.pop_back();
        }
    }

    // Takes the list out, so ids already computed as another's precedent, or freed, are skipped
    // instead of run twice.
    void computeDirty()
    {
        std::vector<int> work;
        work.swap(dirty_);
        for (int id : work) {
            if (cells_[size_t(id)].alive && cells_[size_t(id)].state == State::Dirty)
                evaluate(id);
        }
    }

    // Rebuild comes first because it reads every formula and drops pending cells. Pending changes
    // then mark formulas dirty, and those are computed last.
    void recalc()
    {
        if (rebuild_)
            rebuild();
        if (!pending_.empty())
            applyPending();
        computeDirty();
    }
};

FormulaEngine::FormulaEngine(FormulaHost &host) : d_(std::make_unique<Impl>(host)) {}

FormulaEngine::~FormulaEngine() = default;

void FormulaEngine::rebuildLater()
{
    // Pending cells are dropped because the rebuild reads the formulas anyway.
    d_->rebuild_ = true;
    d_->pending_.clear();
}

bool FormulaEngine::hasPendingWork() const
{
    return d_->rebuild_ || !d_->pending_.empty() || !d_->dirty_.empty();
}

void FormulaEngine::cellChanged(int sheet, int col, int row)
{
    // While a rebuild is due, a single change is not queued, since the rebuild covers it. A cell
    // changed twice is queued twice; applyPending finds it unchanged the second time.
    if (!d_->rebuild_)
        d_->pending_.push_back(Ref::cell(sheet, col, row));
}

void FormulaEngine::recalc()
{
    d_->recalc();
}

void FormulaEngine::calculateAll()
{
    // recalc first brings the table and indexes up to date. Then each live formula, Done ones
    // included, is marked dirty and computed. Values that come out the same are not reported
    // again.
    d_->recalc();
    for (size_t id = 0; id < d_->cells_.size(); ++id) {
        FormulaCell &f = d_->cells_[id];
        if (f.alive && f.state != State::Dirty) {
            f.state = State::Dirty;
            d_->dirty_.push_back(int(id));
        }
    }
    d_->computeDirty();
}

bool FormulaEngine::hasFormula(int sheet, int col, int row) const
{
    return d_->index_.count(cellKey(sheet, col, row)) > 0;
}

Value FormulaEngine::value(int sheet, int col, int row) const
{
    // Reads without computing anything, so a dirty formula gives its last value.
    auto it = d_->index_.find(cellKey(sheet, col, row));
    if (it != d_->index_.end())
        return d_->cells_[size_t(it->second)].value;
    CellInput in;
    if (!d_->host_.cellInput(sheet, col, row, in))
        return {};
    return inputValue(in);
}

Value FormulaEngine::evaluate(QStringView text, int sheet, int col, int row, QString *error)
{
    d_->recalc();
    return evaluateAsIs(text, sheet, col, row, error);
}

Value FormulaEngine::evaluateAsIs(QStringView text, int sheet, int col, int row, QString *error)
{
    // Before the first rebuild no formula is in the table, so the result is blank. With tracking
    // off, formula cells give their last values, so the run neither waits nor finds cycles; the
    // flag is restored afterwards. The position fields are overwritten here, and evaluate() sets
    // them again before each run.
    if (d_->rebuild_)
        return Value();   // nothing is known before the first computation
    const CompileResult r = compileFormula(text, sheet, d_->host_);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return Value::err(ErrorCode::Name);
    }
    if (error)
        error->clear();
    const bool tracking = d_->tracking_;
    d_->tracking_ = false;
    d_->sheet = sheet;
    d_->col = col;
    d_->row = row;
    const Value v = runProgram(r.program, *d_);
    d_->tracking_ = tracking;
    return v;
}

std::vector<FormulaEngine::Problem> FormulaEngine::problems()
{
    // Computes pending work first. A formula that failed to compile carries its compile message; a
    // computed error carries an empty one.
    d_->recalc();
    std::vector<Problem> out;
    for (const FormulaCell &f : d_->cells_) {
        if (f.alive && f.value.isError())
            out.push_back({f.sheet, f.col, f.row, f.value, f.compiled ? QString() : f.compileError});
    }
    std::sort(out.begin(), out.end(), [](const Problem &a, const Problem &b) {
        return std::tie(a.sheet, a.row, a.col) < std::tie(b.sheet, b.row, b.col);
    });
    return out;
}

int FormulaEngine::formulaCount() const
{
    // Counts live formulas, not table slots.
    return int(d_->index_.size());
}

quint64 FormulaEngine::evaluations() const
{
    return d_->evaluations_;
}

} // namespace cellctrl::formula
