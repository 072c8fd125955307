// The compiler's statements: assignments, calls, if (one-line and block
// forms), the three repeat loops, exit and next.  Newlines separate
// statements; several in a row count as one.
#include "script/evp.h"
#include "script/evpint.h"
#include "script/evtok.h"

namespace {

// Compiles statements into the parser's code by recursive descent: evp_statement_list goes on
// while a line starts with one of these tokens, and the bodies of block ifs and loops call back
// into it. Control flow becomes jumps, patched once their target is known, around code from the
// expression half. loop_start and exit_chain describe the innermost loop, and repeat_statement
// saves them around a nested one. Assignments and calls pop their value and loops pop their own
// cells, so a completed statement leaves nothing on the stack.
bool starts_statement(int code) {
    switch (code) {
        case TK_VAR: case TK_FUNC: case TK_TEST: case TK_IF: case TK_REPEAT: case TK_EXIT: case TK_NEXT:
            return true;
        default:
            return false;
    }
}

void skip_newlines(EvParser* p) {
    while (p->cur() == TK_NEWLINE) p->advance();
}

void statement(EvParser* p);

// The one statement after a one-line `then` or an `else`.
void single_statement(EvParser* p) {
    // Tested here so that a missing statement gets its own code instead of the general syntax
    // error from statement().
    if (!starts_statement(p->cur())) p->fail(EVP_ERR_NOT_STATEMENT);
    statement(p);
}

// `end` followed by the keyword that closes the construct.
void end_of(EvParser* p, int keyword, int wrong) {
    if (p->cur() != TK_ENDKW) p->fail(EVP_ERR_END);
    p->advance();
    p->expect(keyword, wrong);
}

void if_statement(EvParser* p) {
    p->advance();
    evp_expr(p);
    p->expect(TK_THEN, EVP_ERR_THEN);
    int to_else = p->emit(OP_JUMP_FALSE);
    int to_end = -1;
    if (p->cur() == TK_NEWLINE) {
        evp_statement_list(p);
        if (p->cur() == TK_ELSE) {
            p->advance();
            // The jump ends the then part and must be emitted before to_else is patched, so that a
            // false condition lands behind it, on the first instruction of the else part.
            to_end = p->emit(OP_JUMP);
            p->patch(to_else, p->here());
            if (p->cur() == TK_NEWLINE) {
                evp_statement_list(p);
                end_of(p, TK_IF, EVP_ERR_END_NOT_IF);
            } else {
                // else if ...: the chain's last `if` closes it.
                single_statement(p);
            }
        } else {
            end_of(p, TK_IF, EVP_ERR_END_NOT_IF);
        }
    } else {
        single_statement(p);
        // An `else` on the next line belongs to this one-line if when a
        // statement follows it on that line (a lone `else` belongs to an
        // enclosing block if).
        uint32_t k = 0;
        while (p->peek(static_cast<int>(k)) == TK_NEWLINE) ++k;
        // k newlines are only peeked at. If the else is not ours they stay unread, and
        // evp_statement_list still finds its separator.
        int after = p->peek(static_cast<int>(k) + 1);
        if (p->peek(static_cast<int>(k)) == TK_ELSE && (k == 0 || (after != TK_NEWLINE && after != TK_END))) {
            p->at += k;
            p->advance();
            to_end = p->emit(OP_JUMP);
            p->patch(to_else, p->here());
            single_statement(p);
        }
    }
    // Without an else a false condition lands here; with one, to_else already points at the else
    // part and the jump ending the then part lands here.
    if (to_end < 0) p->patch(to_else, p->here());
    else p->patch(to_end, p->here());
}

void loop_body(EvParser* p) {
    if (p->cur() != TK_NEWLINE) p->fail(EVP_ERR_LOOP_NEWLINE);
    evp_statement_list(p);
    end_of(p, TK_REPEAT, EVP_ERR_END_NOT_REPEAT);
}

// Jumps of `exit repeat` land at `target`.
void close_exits(EvParser* p, int target) {
    for (int j = p->exit_chain; j >= 0;) {
        // The operand holds the next link until patch overwrites it, so it is read first. With
        // exits at 7 and 12, exit_chain is 12, its operand 7, and the operand of 7 is -1, the end.
        int next = p->code[static_cast<size_t>(j)].operand;
        p->patch(j, target);
        j = next;
    }
}

void while_loop(EvParser* p) {
    p->advance();
    int top = p->here();
    // The loop starts at its condition, so `next repeat` tests it again before another pass.
    p->loop_start = top;
    evp_expr(p);
    int out = p->emit(OP_JUMP_FALSE);
    loop_body(p);
    p->emit(OP_JUMP, top);
    p->patch(out, p->here());
    close_exits(p, p->here());
}

// A malformed head reports 40, whatever went wrong inside it.
template <typename F>
void with_head(EvParser* p, F part) {
    try {
        part();
    } catch (const EvpError& e) {
        p->fail_at(EVP_ERR_WITH_HEAD, e.token);
    }
}

void counting_loop(EvParser* p, bool element) {
    int slots = element ? 2 : 1;
    p->emit(OP_DUP, slots);
    p->advance();
    bool down = false;
    with_head(p, [&] {
        evp_expr(p);
        down = p->cur() == TK_DOWN;
        if (down) p->advance();
        p->expect(TK_TO, EVP_ERR_WITH_HEAD);
    });
    // The first pass skips the step, so the start value goes straight to the assignment. From 1 to
    // 3 the loop assigns 1, 2, 3 and then 4, which fails the test, so the variable ends at 4.
    int to_test = p->emit(OP_JUMP);
    int top = p->here();
    p->emit(OP_DUP, slots);
    p->emit(OP_DUP, -slots);
    if (element) p->emit(OP_ELEMENT);
    p->emit(OP_SHORT, 1);
    p->emit(OP_ARITH, down ? TK_MINUS : TK_PLUS);
    p->patch(to_test, p->here());
    p->emit(element ? OP_SET_ELEMENT : OP_ASSIGN);
    // The limit is compiled inside the loop and therefore evaluated again on each pass.
    with_head(p, [&] { evp_expr(p); });
    p->emit(OP_COMPARE, down ? TK_GE : TK_LE);
    p->emit(OP_DROP_UNDER);
    int out = p->emit(OP_JUMP_FALSE);
    p->loop_start = top;
    loop_body(p);
    p->emit(OP_JUMP, top);
    p->patch(out, p->here());
    close_exits(p, p->here());
    // Exits and the failed test both land ahead of these pops, so the target's cells are removed
    // either way.
    for (int i = 0; i < slots; ++i) p->emit(OP_POP);
}

void in_loop(EvParser* p, bool element) {
    p->advance();
    // The counter lies above the target and is raised at the top of each pass, so the first step
    // uses 1. The duplicate below covers the target's one or two cells plus the counter.
    p->emit(OP_SHORT, 0);
    int top = p->here();
    p->emit(OP_SHORT, 1);
    p->emit(OP_ARITH, TK_PLUS);
    p->emit(OP_DUP, element ? 3 : 2);
    with_head(p, [&] { evp_expr(p); });
    p->emit(element ? OP_STEP_IN_ELEMENT : OP_STEP_IN);
    int out = p->emit(OP_JUMP_FALSE);
    p->loop_start = top;
    loop_body(p);
    p->emit(OP_JUMP, top);
    p->patch(out, p->here());
    close_exits(p, p->here());
    for (int i = 0; i < (element ? 3 : 2); ++i) p->emit(OP_POP);
}

void with_loop(EvParser* p) {
    p->advance();
    bool element = false;
    with_head(p, [&] {
        if (p->cur() != TK_VAR) p->fail(EVP_ERR_WITH_HEAD);
        evp_target(p, &element);
        if (p->cur() != TK_ASSIGN && p->cur() != TK_IN) p->fail(EVP_ERR_WITH_HEAD);
    });
    if (p->cur() == TK_ASSIGN) counting_loop(p, element);
    else in_loop(p, element);
}

void repeat_statement(EvParser* p) {
    // An inner loop starts with an empty chain, so its exits are not mixed with those of the outer
    // loop, whose values come back afterwards for the rest of its body.
    int saved_start = p->loop_start, saved_exits = p->exit_chain;
    p->exit_chain = -1;
    p->advance();
    if (p->cur() == TK_WHILE) while_loop(p);
    else if (p->cur() == TK_WITH) with_loop(p);
    else p->fail(EVP_ERR_LOOP_HEAD);
    p->loop_start = saved_start;
    p->exit_chain = saved_exits;
}

// `exit repeat` joins the loop's exit chain; a bare `exit` ends the run.
void exit_statement(EvParser* p) {
    uint32_t keyword = p->at;
    p->advance();
    if (p->cur() != TK_REPEAT) {
        p->emit(OP_END);
        return;
    }
    // loop_start is -1 outside loops. The error is reported at the keyword, which has already been
    // passed.
    if (p->loop_start < 0) p->fail_at(EVP_ERR_OUTSIDE_LOOP, keyword);
    p->advance();
    p->exit_chain = p->emit(OP_JUMP, p->exit_chain);
}

void next_statement(EvParser* p) {
    uint32_t keyword = p->at;
    p->advance();
    if (p->cur() != TK_REPEAT) p->fail(EVP_ERR_SYNTAX);
    if (p->loop_start < 0) p->fail_at(EVP_ERR_OUTSIDE_LOOP, keyword);
    p->advance();
    // What runs next depends on the loop: the condition of a while, the step of a counting loop,
    // or the counter's increment of an `in` loop.
    p->emit(OP_JUMP, p->loop_start);
}

void assignment(EvParser* p) {
    bool element = false;
    evp_target(p, &element);
    uint32_t op = p->at;
    p->expect(TK_ASSIGN, EVP_ERR_SYNTAX);
    try {
        evp_expr(p);
    } catch (const EvpError& e) {
        if (e.code != EVP_ERR_EXPRESSION) throw;
        p->fail_at(EVP_ERR_OPERAND, op);
    }
    p->emit(element ? OP_SET_ELEMENT : OP_ASSIGN);
    // An assignment leaves its value for use inside expressions; as a statement it has to drop it,
    // or each pass of a loop would leave one more on the stack.
    p->emit(OP_POP);
}

void statement(EvParser* p) {
    switch (p->cur()) {
        case TK_VAR: return assignment(p);
        case TK_FUNC: case TK_TEST:
            evp_primary(p);
            p->emit(OP_POP);
            return;
        case TK_IF: return if_statement(p);
        case TK_REPEAT: return repeat_statement(p);
        case TK_EXIT: return exit_statement(p);
        case TK_NEXT: return next_statement(p);
        default: p->fail(EVP_ERR_SYNTAX);
    }
}

}  // namespace

// Statements up to a line that starts with anything else (end of text,
// `else`, `end` ...), which the caller judges.
void evp_statement_list(EvParser* p) {
    for (;;) {
        skip_newlines(p);
        if (!starts_statement(p->cur())) return;
        statement(p);
        // A second statement on the same line is not compiled: the list ends there and the
        // caller's check meets the token.
        if (p->cur() != TK_NEWLINE) return;
    }
}
