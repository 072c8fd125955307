// External events: the queue's bound and dispatching, the event values
// and their argument names, suspension, matching against the stored
// subscriptions and their cache, the sender catalogue, replies and their
// checked sender handles, and what the run state keeps.
#include "eevtfix.h"

#include "script/evsf.h"
#include "script/exstate.h"
#include "store/rm.h"
#include "store/swap.h"
#include "store/ver.h"

namespace eevttest {
namespace {

// Drives the external event module from outside: test senders post events, and each test reads
// back what the module queued, matched, catalogued, answered or saved. Most tests first call
// build() and activate a response, because a post made with no active list is dropped unless the
// run is suspended. An event then travels from post() into the queue, where queued(n), counting
// from 1, reads it as a script value that the test must free. The reference counts on the senders
// are the shared check that queued, refused, dispatched and flushed events keep ownership
// balanced.
class Eevt : public EevtWorld {};

// ---- the queue ------------------------------------------------------------------------

TEST_F(Eevt, QueueRefusesTheHundredAndFirstUntilOneIsDispatched) {
    build();
    eevt_activate_response(id(kOnClick));
    // The loop asserts rather than expects, since the counts below hold only if the queue is
    // filled exactly to its bound; the printed k tells which post was refused too early.
    for (int k = 0; k < EEVT_QUEUE_MAX; ++k) ASSERT_EQ(post(clicker, "Clicked"), 0) << k;
    EXPECT_EQ(post(clicker, "Clicked"), EEVT_ERR_FAILED);
    EXPECT_EQ(eevt_queue_count(), EEVT_QUEUE_MAX);
    // One event per dispatch; nothing takes it (no interaction waits), so it is lost.
    EXPECT_EQ(eevt_has_pending(), 1);
    // Dispatching goes through the service table here instead of through eevt_dispatch, so the
    // test also depends on the module having put its own function in that slot.
    exk_services()->plugin_take_events();
    EXPECT_EQ(eevt_queue_count(), EEVT_QUEUE_MAX - 1);
    EXPECT_EQ(post(clicker, "Clicked"), 0);
    EXPECT_EQ(eevt_queue_count(), EEVT_QUEUE_MAX);
    // Every queued event holds one sender reference; the refused and the
    // dispatched ones gave theirs back.
    EXPECT_EQ(clicker->refs, 1 + EEVT_QUEUE_MAX);
    eevt_flush_queue();
    EXPECT_EQ(clicker->refs, 1);
    EXPECT_EQ(eevt_has_pending(), 0);
}

// The drop is silent: the post returns 0 just as a queued one does. Only the queue count of 0 and
// the sender's unchanged single reference tell the two apart.
TEST_F(Eevt, PostsBeforeAnyActivationAreDropped) {
    build();
    EXPECT_EQ(post(clicker, "Clicked"), 0);
    EXPECT_EQ(eevt_queue_count(), 0);
    EXPECT_EQ(clicker->refs, 1);
    eevt_activate_response(id(kOnClick));
    eevt_deactivate_response(id(kOnClick));
    // An active list, even an empty one, lets events queue.
    EXPECT_EQ(post(clicker, "Clicked"), 0);
    EXPECT_EQ(eevt_queue_count(), 1);
}

TEST_F(Eevt, EventQueueFromCalculations) {
    // The first text becomes the calculation of kReader and the second that of kFlusher. The
    // reader leaves its result in variable 1, which var(1) looks up after the run.
    build("n := ListCount(EventQueue)", "FlushEventQueue()");
    ScriptValue q;
    sysvar_get_value(1u << 16, SVID_EventQueue, 0, &q);
    EXPECT_TRUE(ev_value_is_empty(&q));
    eevt_activate_response(id(kOnClick));
    post(clicker, "Clicked");
    post(clicker, "Released");
    exeval_run_attached(id(kReader));
    EXPECT_EQ(var(1), 2);
    exeval_run_attached(id(kFlusher));
    // Two queued events held one reference each on top of the sender's own. A flush started from a
    // calculation has to give both back, just as a direct eevt_flush_queue does.
    EXPECT_EQ(clicker->refs, 1);
    sysvar_get_value(1u << 16, SVID_EventQueue, 0, &q);
    EXPECT_TRUE(ev_value_is_empty(&q));
}

// ---- event values ------------------------------------------------------------------------

TEST_F(Eevt, EventValuesHoldTheKeysInOrder) {
    build();
    eevt_activate_response(id(kOnClick));
    // The two posts differ in their optional parts. This one names no icon but asks for a reply
    // with reference 77, so its value has __ReplyRefcon and no __SenderIconId; the second names
    // kBall and asks for no reply, so it is the other way round. The order is fixed: the icon id
    // comes before the event name, and the reply reference after the last argument.
    ASSERT_EQ(post(clicker, "Clicked", {{1, 10}, {1, 20}}, 0, 1, 77), 0);
    ASSERT_EQ(post(ball, "Bounce", {{1, 3}}, id(kBall)), 0);
    ScriptValue e = queued(1);
    EXPECT_EQ(ev_type(&e), EV_EVENT);
    EXPECT_EQ(keys(&e), (std::vector<std::string>{"__Sender", "__SenderPluxName", "__EventName", "__NumArgs", "x",
                                                  "y", "__ReplyRefcon"}));
    EXPECT_EQ(text_field(&e, "__SenderPluxName"), "Plux Clicker");
    EXPECT_EQ(text_field(&e, "__EventName"), "Clicked");
    EXPECT_EQ(field(&e, "__NumArgs"), 2);
    EXPECT_EQ(field(&e, "x"), 10);
    EXPECT_EQ(field(&e, "y"), 20);
    EXPECT_EQ(field(&e, "__ReplyRefcon"), 77);
    EXPECT_NE(field(&e, "__Sender"), 0);
    ev_value_free(&e);
    e = queued(2);
    EXPECT_EQ(keys(&e), (std::vector<std::string>{"__Sender", "__SenderPluxName", "__SenderIconId", "__EventName",
                                                  "__NumArgs", "height"}));
    EXPECT_EQ(field(&e, "__SenderIconId"), static_cast<int32_t>(id(kBall)));
    ev_value_free(&e);
}

TEST_F(Eevt, ArgumentsWithoutADeclaredNameAreNumbered) {
    build();
    eevt_activate_response(id(kOnClick));
    // "Moved" declares dx, dy, dz; "Clicked" x, y; "Released" none.
    ASSERT_EQ(post(clicker, "Clicked", {{1, 1}, {1, 2}, {1, 3}}), 0);
    // The event name is written in lower case on purpose. As "Released" declares no arguments, its
    // first one falls back to a number, and numbers count from zero: arg0 here, and arg2 for the
    // third argument of "Clicked" above.
    ASSERT_EQ(post(clicker, "released", {{1, 1}}), 0);
    std::vector<EevtValue> forty(40, EevtValue{1, 4});
    ASSERT_EQ(post(clicker, "Moved", forty), 0);
    ScriptValue e = queued(1);
    EXPECT_EQ(keys(&e), (std::vector<std::string>{"__Sender", "__SenderPluxName", "__EventName", "__NumArgs", "x",
                                                  "y", "arg2"}));
    ev_value_free(&e);
    e = queued(2);
    EXPECT_EQ(keys(&e).back(), "arg0");
    ev_value_free(&e);
    e = queued(3);
    const std::vector<std::string> k = keys(&e);
    // Four fixed keys plus 40 arguments make 44, so argument i sits at k[4 + i]: dx at 4, dz at 6,
    // the first numbered one, arg3, at 7 and arg39 at 43. Forty is more than an event description
    // can declare, yet no argument is cut from the event.
    ASSERT_EQ(k.size(), 44u);
    EXPECT_EQ(k[4], "dx");
    EXPECT_EQ(k[6], "dz");
    EXPECT_EQ(k[7], "arg3");
    EXPECT_EQ(k[43], "arg39");
    ev_value_free(&e);
}

TEST_F(Eevt, AFailedPostQueuesNothingAndGivesTheSenderBack) {
    build();
    eevt_activate_response(id(kOnClick));
    // The first argument converts and the second does not, so the post fails halfway. It has to
    // return the converter's own error, not EEVT_ERR_FAILED, and must leave neither a partial
    // event nor a sender reference behind.
    EXPECT_EQ(post(clicker, "Clicked", {{1, 1}, {99, 0}}), kConvertFails);
    // Arguments of an event without a name have no key to go under.
    EXPECT_EQ(post(clicker, "", {{1, 1}}), EEVT_ERR_FAILED);
    EXPECT_EQ(eevt_queue_count(), 0);
    EXPECT_EQ(clicker->refs, 1);
    // A sender that tells no name, and a host without a name slot.
    clicker->name_fails = true;
    // A sender that cannot tell its name does not make the post fail. The event is queued with the
    // bare prefix "Plux " as the sender's name.
    ASSERT_EQ(post(clicker, "Clicked"), 0);
    ScriptValue e = queued(1);
    EXPECT_EQ(text_field(&e, "__SenderPluxName"), "Plux ");
    ev_value_free(&e);
}

// ---- suspension ---------------------------------------------------------------------------

TEST_F(Eevt, SuspendedEventsQueueAndAreDispatchedOnceResumed) {
    build();
    eevt_activate_response(id(kOnClick));
    set_suspended(1);
    post(clicker, "Clicked");
    post(clicker, "Clicked");
    // Suspension holds back dispatching, not posting. Both events are in the queue, yet none is
    // reported as pending and eevt_dispatch returns 0 without removing one. Once resumed, a single
    // dispatch takes the count from 2 to 1.
    EXPECT_EQ(eevt_has_pending(), 0);
    EXPECT_EQ(eevt_dispatch(), 0u);
    EXPECT_EQ(eevt_queue_count(), 2);
    set_suspended(0);
    EXPECT_EQ(eevt_has_pending(), 1);
    eevt_dispatch();
    EXPECT_EQ(eevt_queue_count(), 1);
}

// No response was ever activated here, so without the suspension this post would be dropped. Being
// suspended is enough on its own to make events queue.
TEST_F(Eevt, SuspendedRunsQueueEvenWithoutAnActiveResponse) {
    build();
    set_suspended(1);
    EXPECT_EQ(post(clicker, "Clicked"), 0);
    EXPECT_EQ(eevt_queue_count(), 1);
}

TEST_F(Eevt, TheSuspendEventsOptionOfAResponse) {
    build();
    // Without the option nothing changes, unless forced.
    eevt_suspend_for_response(id(kOnClick));
    EXPECT_EQ(suspended_value(), 0);
    // Operation 8 sets the suspend property on the response, and operation 9 further down clears
    // it. The same eevt_suspend_for_response call that left the value at 0 before now raises it to
    // 1.
    EXPECT_EQ(catalogue_int({8, static_cast<int32_t>(id(kOnClick))}), 0);
    EXPECT_EQ(nd_get_prop(id(kOnClick), EEVT_PROP_SUSPEND), 1u);
    eevt_suspend_for_response(id(kOnClick));
    EXPECT_EQ(suspended_value(), 1);
    EXPECT_EQ(eevt_suspended(), 1);
    // Only Event responses of an interaction count.
    eevt_resume_for_response(id(kReader), 0);
    EXPECT_EQ(suspended_value(), 1);
    eevt_resume_for_response(id(kOnClick), 0);
    EXPECT_EQ(suspended_value(), 0);
    EXPECT_EQ(eevt_suspended(), 0);
    catalogue_int({9, static_cast<int32_t>(id(kOnClick))});
    EXPECT_EQ(nd_get_prop(id(kOnClick), EEVT_PROP_SUSPEND), 0u);
    // The last argument of the resume call forces it. With 0, kReader could not end the suspension
    // above because it is not an Event response; with 1 the same icon resumes the run.
    set_suspended(1);
    eevt_resume_for_response(id(kReader), 1);
    EXPECT_EQ(suspended_value(), 0);
}

// ---- matching ---------------------------------------------------------------------------------

TEST_F(Eevt, MatchingByNameByIconAndAnyEvent) {
    build();
    eevt_activate_response(id(kOnClick));
    DoubleSender* other = add_sender("other", "");
    // One post and its expected match. An icon of 0 posts without a sender icon, which separates
    // matching by the sender's name from matching by its icon: "Bounce" from ball matches
    // kOnSprite with kBall and nothing without it.
    struct Case {
        DoubleSender* sender;
        const char* event;
        uint16_t icon;
        uint16_t response;   // the response that matches among 3 and 4, 0 none
    } cases[] = {
        {clicker, "Clicked", 0, kOnClick},
        {clicker, "CLICKED", 0, kOnClick},   // names compare without regard to case
        {clicker, "Released", 0, 0},
        {ball, "Bounce", kBall, kOnSprite},  // Plux Ball is not subscribed: by the icon
        {ball, "Bounce", 0, 0},
        {box, "Bounce", kBox, 0},
        {other, "", 0, kOnSprite},            // an empty event name: any subscribed sender
        {other, "Whatever", 0, 0},
        {clicker, "", 0, kOnClick},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(post(c.sender, c.event, {}, c.icon ? id(c.icon) : 0), 0);
        // Events of earlier cases stay in the queue, so the newest one is at the position given by
        // the count.
        ScriptValue e = queued(eevt_queue_count());
        // A match returns the id of the response asked about, and 0 means no match. kOnSprite is
        // tried only when kOnClick fails, so a row naming kOnClick says nothing about kOnSprite.
        NodeId got = eevt_response_matches(&e, id(kOnClick));
        if (!got) got = eevt_response_matches(&e, id(kOnSprite));
        EXPECT_EQ(got, c.response ? id(c.response) : 0) << c.event << " " << c.icon;
        ev_value_free(&e);
    }
    // A value without the sender's name or the event's name matches nothing.
    ScriptValue bare;
    list_value_new(EV_EVENT, 0, &bare);
    EXPECT_EQ(eevt_response_matches(&bare, id(kOnClick)), 0u);
    list_value_release(&bare);
}

TEST_F(Eevt, ChangingASubscriptionDropsItsCachedAnswers) {
    build();
    eevt_activate_response(id(kOnClick));
    const int32_t r = static_cast<int32_t>(id(kOnClick));
    post(clicker, "Released");
    ScriptValue e = queued(1);
    EXPECT_EQ(eevt_response_matches(&e, id(kOnClick)), 0u);   // now cached
    EXPECT_EQ(catalogue_int({5, r, 2, 1}), 0);
    // The numbers after the operation are the response, the sender's index, the event's index and
    // 1 to add or 0 to remove. The refusal cached two lines up has to go with this change; if it
    // stayed, the next match of the very same value would still return 0.
    EXPECT_EQ(catalogue_int({6, r, 2, 1, 1}), 0);             // add "Released"
    EXPECT_EQ(eevt_response_matches(&e, id(kOnClick)), id(kOnClick));
    EXPECT_EQ(catalogue_int({5, r, 2, 1}), 1);
    EXPECT_EQ(catalogue_int({6, r, 2, 1, 1}), 0);             // twice: listed once
    // One removal after two additions must leave nothing. Had the second addition been stored as
    // another entry, the match below would still succeed.
    EXPECT_EQ(catalogue_int({6, r, 2, 1, 0}), 0);             // remove it again
    EXPECT_EQ(eevt_response_matches(&e, id(kOnClick)), 0u);
    EXPECT_EQ(catalogue_int({5, r, 2, 0}), 1);                // "Clicked" stays
    // A sprite sender goes into attribute 78 by its icon.
    EXPECT_EQ(catalogue_int({5, r, 1, -1}), 0);
    // Sender 1 is the sprite Box, and -1 in place of an event index subscribes to the sender
    // without naming one of its events. Operation 5 asks about that entry with the same -1.
    catalogue_int({6, r, 1, -1, 1});
    EXPECT_EQ(catalogue_int({5, r, 1, -1}), 1);
    EXPECT_GT(nd_get_attr_size_bytes(id(kOnClick), EEVT_ATTR_BY_ICON), 0);
    // With no event the whole sender goes.
    catalogue_int({6, r, 2, -1, 0});
    EXPECT_EQ(catalogue_int({5, r, 2, 0}), 0);
    EXPECT_EQ(catalogue_int({5, r, 2, -1}), 0);
    ev_value_free(&e);
}

// ---- the catalogue -------------------------------------------------------------------------------

TEST_F(Eevt, CatalogueOverTwoSpritesAndAPlux) {
    // The calculation and the direct call of operation 0 have to agree on the number of senders:
    // two sprites and one Plux make 3.
    build("n := BackDoor(12, 0)");
    exeval_run_attached(id(kReader));
    EXPECT_EQ(var(1), 3);
    EXPECT_EQ(catalogue_int({0}), 3);
    // The sprites come first and the Plux after them, so Ball is 0, Box is 1 and Clicker is 2.
    // Other tests use these indexes as plain numbers and break if the order changes.
    EXPECT_EQ(catalogue_text({1, 0, 0}), "Icon Ball");
    EXPECT_EQ(catalogue_text({1, 0, 1}), "Icon Box");
    EXPECT_EQ(catalogue_text({1, 0, 2}), "Plux Clicker");
    EXPECT_EQ(catalogue_int({2, 0, 0}), 1);   // a sprite's instance table
    EXPECT_EQ(catalogue_int({2, 0, 1}), 0);
    EXPECT_EQ(catalogue_int({2, 0, 2}), 3);
    EXPECT_EQ(catalogue_text({3, 0, 2, 1}), "Released");
    EXPECT_EQ(catalogue_text({3, 0, 2, -1}), "");
    EXPECT_EQ(catalogue_text({4, 0, 0, 0}), "It bounced");
    const int32_t r = static_cast<int32_t>(id(kOnSprite));
    EXPECT_EQ(catalogue_int({5, r, 0, 0}), 1);
    EXPECT_EQ(catalogue_int({5, r, 2, 0}), 0);
    // The last number of operation 7 switches the response on with 1 and off with 0, which
    // eevt_is_active then confirms.
    EXPECT_EQ(catalogue_int({7, r, 0, 0, 1}), 0);
    EXPECT_EQ(eevt_is_active(id(kOnSprite)), 1);
    catalogue_int({7, r, 0, 0, 0});
    EXPECT_EQ(eevt_is_active(id(kOnSprite)), 0);
    // The sprites' references were lent for the calls; the Plux instance is kept.
    EXPECT_EQ(ball->refs, 1);
    EXPECT_EQ(clicker->refs, 2);
}

TEST_F(Eevt, SenderIndexesThatNameNoSender) {
    build();
    const int32_t r = static_cast<int32_t>(id(kOnClick));
    // With three senders the valid indexes are 0 to 2, so 3 is the first one past the end. The
    // negative and huge values check that the index is tested on both sides before it is used.
    for (int32_t index : {3, -1, 100000, INT32_MIN}) {
        EXPECT_EQ(catalogue_text({1, 0, index}), "") << index;
        EXPECT_EQ(catalogue_int({2, 0, index}), 0) << index;
        EXPECT_EQ(catalogue_text({3, 0, index, 0}), "") << index;
        EXPECT_EQ(catalogue_text({4, 0, index, 0}), "") << index;
        EXPECT_EQ(catalogue_int({5, r, index, 0}), 0) << index;
        // Subscribing to a sender that does not exist still returns 0, so the result cannot show
        // whether something was stored. The attribute size checked after the loop does.
        EXPECT_EQ(catalogue_int({6, r, index, 0, 1}), 0) << index;
    }
    EXPECT_EQ(nd_get_attr_size_bytes(id(kOnClick), EEVT_ATTR_BY_ICON), 0);
    ScriptValue none = catalogue({10});
    EXPECT_TRUE(ev_value_is_empty(&none));
}

TEST_F(Eevt, LongTablesAndNamesAreCut) {
    build();
    clicker->fill_without_nul = true;   // fills every buffer up to its end
    EXPECT_EQ(catalogue_int({2, 0, 2}), 0);
    // The prefix "Plux " takes 5 characters, and the name itself is cut to EEVT_NAME_MAX - 1
    // because the last byte of its buffer is needed for the terminator.
    EXPECT_EQ(catalogue_text({1, 0, 2}).size(), 5u + EEVT_NAME_MAX - 1);
    EventDescription d;
    const std::string long_name(300, 'a');
    eevt_desc_set_name(&d, long_name.c_str());
    EXPECT_EQ(std::strlen(d.name), 255u);
    char small[4];
    eevt_desc_get_name(&d, small, sizeof small);
    EXPECT_STREQ(small, "aaa");
    EXPECT_EQ(eevt_desc_set_arg_count(&d, 31), 1);
    // A refused count does not leave the former 31 in place: it resets the count to 0. The limits
    // differ by one, as the count may be at most 31 while 31 is also a valid argument index, so 32
    // is the first index refused.
    EXPECT_EQ(eevt_desc_set_arg_count(&d, 32), 0);
    EXPECT_EQ(d.arg_count, 0);
    EXPECT_EQ(eevt_desc_set_arg_name(&d, 32, "x"), 0);
    EXPECT_EQ(eevt_desc_set_arg_name(&d, -1, "x"), 0);
    EXPECT_EQ(eevt_desc_set_arg_type(&d, 31, 7), 1);
    EXPECT_EQ(eevt_desc_get_arg_type(&d, 31), 7);
    EXPECT_EQ(eevt_desc_get_arg_type(&d, 32), -1);
    eevt_desc_get_arg_name(&d, 40, small, sizeof small);
    EXPECT_STREQ(small, "");
}

// ---- replies -----------------------------------------------------------------------------------

TEST_F(Eevt, RepliesReachTheSenderOnlyThroughALiveHandle) {
    build();
    eevt_activate_response(id(kOnClick));
    post(clicker, "Clicked", {{1, 1}, {1, 2}}, 0, 1, 77);
    ScriptValue args[2];
    args[0] = queued(1);
    ev_value_set_int(5, &args[1]);
    // The reply is sent through the script function table, as a calculation would do it: the event
    // value is the first argument and the reply's value the second.
    EXPECT_EQ(evsf_entry(31241)->handler.integer(2, args), 0);
    ASSERT_EQ(clicker->replies.size(), 1u);
    EXPECT_EQ(clicker->replies[0].event, "Clicked");
    EXPECT_EQ(clicker->replies[0].value, 5);
    EXPECT_EQ(clicker->replies[0].reference, 77);
    // A made-up handle, a neighbour of the real one and 0 find nothing.
    const int32_t real = field(&args[0], "__Sender");
    ScriptValue name, forged;
    ev_value_set_symbol(sym("__Sender"), &name);
    // Two of these share the low 16 bits with the real handle: real + 0x10000 and real & 0xFFFF. A
    // lookup that compared only the low half would accept them and send a reply.
    for (int32_t h : {real + 1, real + 0x10000, real & 0xFFFF, 0, -1}) {
        ev_value_set_int(h, &forged);
        list_value_set_prop(&args[0], &name, &forged);
        eevt_send_reply(&args[0], &args[1]);
    }
    EXPECT_EQ(clicker->replies.size(), 1u);
    // Flushing gives the sender back, and its handle goes stale.
    ev_value_set_int(real, &forged);
    list_value_set_prop(&args[0], &name, &forged);
    EXPECT_EQ(clicker->refs, 2);
    eevt_flush_queue();
    // The event value in args[0] outlives the queue entry, but the count drops to 1 all the same,
    // so the value keeps no reference of its own. That is why its handle must stop working here.
    EXPECT_EQ(clicker->refs, 1);
    eevt_send_reply(&args[0], &args[1]);
    EXPECT_EQ(clicker->replies.size(), 1u);
    // An event without a reply reference is not answered.
    post(clicker, "Clicked");
    ScriptValue plain = queued(1);
    eevt_send_reply(&plain, &args[1]);
    EXPECT_EQ(clicker->replies.size(), 1u);
    ev_value_free(&plain);
    ev_value_free(&args[0]);
}

// ---- the run state --------------------------------------------------------------------------------

TEST_F(Eevt, TheActiveListAndRestoredEventsAcrossAReopen) {
    build();
    eevt_activate_response(id(kOnSprite));
    eevt_activate_response(id(kOnClick));
    post(clicker, "Clicked", {{1, 1}}, 0, 1, 5);
    ScriptValue e = queued(1);
    ASSERT_NE(field(&e, "__Sender"), 0);
    // The event is stored in two places, variable 1 and the per-icon store of kOnClick, because
    // each is saved and has to lose its sender handle separately. The local value is freed before
    // the save.
    ASSERT_TRUE(exvar_set_value(1u << 16, 1, 0, &e));
    ASSERT_TRUE(exvar_set_event_value(id(kOnClick), &e));
    ev_value_free(&e);
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    EXPECT_EQ(clicker->refs, 1);   // close gave every reference back
    EXPECT_EQ(eevt_is_active(id(kOnClick)), 0);
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(eevt_is_active(id(kOnSprite)), 1);
    EXPECT_EQ(eevt_is_active(id(kOnClick)), 1);
    ScriptValue v;
    exvar_get_value(1u << 16, 1, 0, &v);
    ScriptValue restored;
    ev_value_clear(&restored);
    ev_value_copy(&restored, &v);
    ASSERT_EQ(ev_type(&restored), EV_EVENT);
    // A handle from before the close must not come back as if it were live, so it reads 0, while
    // plain data such as the reply reference 5 survives. Having a reference is then not enough:
    // the reply below goes nowhere.
    EXPECT_EQ(field(&restored, "__Sender"), 0);
    EXPECT_EQ(field(&restored, "__ReplyRefcon"), 5);
    ScriptValue value;
    ev_value_set_int(1, &value);
    eevt_send_reply(&restored, &value);
    EXPECT_TRUE(clicker->replies.empty());
    ev_value_free(&restored);
    // The per-icon store's copy lost its sender too, and reads back as EventLastMatched.
    ScriptValue last;
    eevt_get_last_matched(id(kOnClick), &last);
    ASSERT_EQ(ev_type(&last), EV_EVENT);
    EXPECT_EQ(field(&last, "__Sender"), 0);
    ev_value_free(&last);
    sysvar_get_value(id(kOnClick), SVID_EventLastMatched, 0, &last);
    EXPECT_EQ(ev_type(&last), EV_EVENT);
    ev_value_free(&last);
}

TEST_F(Eevt, NothingActiveSavesNoEventRecord) {
    build();
    eevt_activate_response(id(kOnClick));
    eevt_deactivate_response(id(kOnClick));
    // The list is empty but exists when the state is saved, and the reopened run must still have
    // it. If it were lost, the post at the end would also return 0, and only the queue count of 1
    // would show the difference.
    ASSERT_EQ(ex_save_state(1), 0);
    ex_close_state();
    ASSERT_EQ(ex_open_state(records, 1), 0);
    EXPECT_EQ(eevt_is_active(id(kOnClick)), 0);
    // An empty list is still a list: events queue.
    EXPECT_EQ(post(clicker, "Clicked"), 0);
    EXPECT_EQ(eevt_queue_count(), 1);
}

}  // namespace
}  // namespace eevttest

namespace eevttest {
namespace {

// ---- byte order ------------------------------------------------------------------------------------

class EevtOrder : public EevtWorld {
protected:
    // The piece written in the other byte order, converted as it loads.
    void start_other(tk::IconTree& t) {
        // Each step needs the one before it: the image goes to disk, rm_open_store opens it in the
        // piece slot, nd_open_file and nd_load_titles work on that slot, and the new run state
        // comes last.
        write_file("COURSE.L6R", tk::tk_store_build(tk::tk_tree_image(t, true)));
        FileSpec* s = spec("C:\\COURSE.L6R");
        ASSERT_EQ(rm_open_store(s, OPEN_PIECE_SLOT, 0, ver_store_header, ver_code("PCRS"), 0), 0);
        fsp_release(s);
        ASSERT_EQ(nd_open_file(OPEN_PIECE_SLOT, 0), 0);
        open_running_file()->slot = OPEN_PIECE_SLOT;
        open_running_file()->run_flag = 1;
        nd_load_titles(OPEN_PIECE_SLOT);
        records = spec("C:\\USER.REC");
        ASSERT_EQ(ex_new_state(records), 0);
    }
    // Runs the same attribute writer in either byte order. Two calls therefore give twins that
    // differ in byte order alone, which lets the converter's result be compared byte for byte.
    static std::vector<uint8_t> image(const tk::TreeAttr& a, bool other) {
        TkBytes b(other);
        a.data(b);
        return b.bytes();
    }
};

TEST_F(EevtOrder, SubscriptionsOfAnOtherOrderPieceAreFound) {
    // Responses without calculations: compiled code has a converter of its own.
    tk::IconTree t = piece();
    for (tk::TreeIcon& i : t.icons) {
        // Calculation icons become maps and lose their attributes with tags above 1000. The
        // subscriptions, with tags 77 and 78, stay, and they are what this test looks up.
        if (i.kind != kCalc) continue;
        i.kind = kMap;
        i.attrs.erase(std::remove_if(i.attrs.begin(), i.attrs.end(), [](const tk::TreeAttr& a) { return a.tag > 1000; }),
                      i.attrs.end());
    }
    start_other(t);
    const int32_t click = static_cast<int32_t>(id(kOnClick)), sprite = static_cast<int32_t>(id(kOnSprite));
    EXPECT_EQ(catalogue_int({5, click, 2, 0}), 1);   // Plux Clicker's "Clicked" (attribute 77)
    EXPECT_EQ(catalogue_int({5, click, 2, 1}), 0);
    EXPECT_EQ(catalogue_int({5, sprite, 0, 0}), 1);  // the sprite of icon 9's "Bounce" (attribute 78)
    EXPECT_EQ(catalogue_int({5, sprite, 1, -1}), 0);
}

TEST_F(EevtOrder, TheConverterMapsTwinsOntoEachOther) {
    // The second sender has no events, which covers an empty event list. The two bytes of its icon
    // number, 0x12 and 0x34, differ, so a number left unswapped shows up in the comparison.
    const std::vector<SubSender> senders = {{"", kBall, {"Bounce", "Roll"}}, {"", 0x1234, {}}};
    for (uint16_t tag : {EEVT_ATTR_BY_ICON, EEVT_ATTR_BY_NAME}) {
        const tk::TreeAttr a = tag == EEVT_ATTR_BY_ICON
                                   ? subscriptions(tag, senders)
                                   : subscriptions(tag, {{"Plux Clicker", 0, {"Clicked"}}, {"Plux B", 0, {"x"}}});
        const std::vector<uint8_t> ours = image(a, false), theirs = image(a, true);
        std::vector<uint8_t> bytes = theirs;
        SwapScope scope(SWAP_FROM_OTHER);
        EXPECT_EQ(eevt_swap_sprite_senders(tag, bytes.data(), static_cast<int32_t>(bytes.size()), SWAP_FROM_OTHER), 0);
        EXPECT_EQ(bytes, ours) << tag;
        // The way back starts from the bytes just converted in place. Both directions need a
        // check, because sizes inside the list are in the other order on the way in and in our
        // order on the way back.
        EXPECT_EQ(eevt_swap_sprite_senders(tag, bytes.data(), static_cast<int32_t>(bytes.size()), SWAP_TO_OTHER), 0);
        EXPECT_EQ(bytes, theirs) << tag;
    }
    // A list that claims more than it holds is damaged, not overrun.
    std::vector<uint8_t> cut = image(subscriptions(EEVT_ATTR_BY_ICON, senders), true);
    // Nine bytes end in the middle of the list while the sizes in it still describe the whole. The
    // converter has to check them against the length passed in and return SWAP_ERR_DAMAGED.
    cut.resize(9);
    SwapScope scope(SWAP_FROM_OTHER);
    EXPECT_EQ(eevt_swap_sprite_senders(EEVT_ATTR_BY_ICON, cut.data(), 9, SWAP_FROM_OTHER), SWAP_ERR_DAMAGED);
}

}  // namespace
}  // namespace eevttest

namespace eevttest {
namespace {

// A sender item whose sender part is empty names no sender; adding the
// subscription then makes a sender item of its own.
TEST_F(Eevt, AnEmptySenderItemNamesNoSender) {
    tk::IconTree t = piece();
    // Builds one sender item by hand: inside it an item with tag 1 for the sender, left empty, and
    // one with tag 2 holding "Clicked". A 16-bit zero ends the inner list and another ends the
    // outer one.
    tk::TreeAttr empty{EEVT_ATTR_BY_NAME, [](TkBytes& b) {
                           TkBytes inner(b.other_order()), none(b.other_order()), event(b.other_order());
                           tagged_item(inner, 1, none);
                           event.text("Clicked");
                           tagged_item(inner, 2, event);
                           inner.u16(0);
                           tagged_item(b, 1, inner);
                           b.u16(0);
                       }};
    for (tk::TreeIcon& i : t.icons)
        if (i.number == kOnClick) i.attrs = {empty};
    start(t);
    const int32_t r = static_cast<int32_t>(id(kOnClick));
    // The event name alone must not match: "Clicked" is listed, but under no sender. After the
    // addition Clicker's "Clicked" is found, while its "Released" is still not subscribed.
    EXPECT_EQ(catalogue_int({5, r, 2, 0}), 0);
    EXPECT_EQ(catalogue_int({6, r, 2, 0, 1}), 0);
    EXPECT_EQ(catalogue_int({5, r, 2, 0}), 1);
    EXPECT_EQ(catalogue_int({5, r, 2, 1}), 0);
}

}  // namespace
}  // namespace eevttest
