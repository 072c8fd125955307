// The system functions' hook table.
#include "script/sfsvc.h"

#include "shell/hook.h"

namespace {

// The single table behind both functions here. Its members start null through their initialisers
// in SfServices, so a null hook is an ordinary state and not an error: code that calls through the
// table has to test the pointer first and otherwise give the "Unset" answer.
SfServices g_svc;

}  // namespace

// Merges rather than replaces, so several owners can install in turn without knowing of each
// other. An owner fills a fresh SfServices with its own hooks and leaves the others null: a call
// with just exsound_stop set, then one with just vdo_stop set, leaves both installed. When two
// calls set the same hook, the later one wins, so order matters only there.
void evsf_set_services(const SfServices* s) {
    if (!s) {
        // Passing null is the only way to turn a hook off again, since a null member in a given
        // table keeps the old pointer. Tests that installed doubles can return to the unset state
        // this way.
        g_svc = SfServices{};
        return;
    }
    // The members are copied by name, so a hook added to SfServices needs its own line in this
    // list. Without it the program still compiles, but the new hook never reaches the table and
    // its callers go on seeing null.
    hook_take(g_svc.match_strip_comment, s->match_strip_comment);
    hook_take(g_svc.exans_send_to_response_type, s->exans_send_to_response_type);
    hook_take(g_svc.eevt_catalogue, s->eevt_catalogue);
    hook_take(g_svc.exsound_stop, s->exsound_stop);
    hook_take(g_svc.exmovie_show, s->exmovie_show);
    hook_take(g_svc.exmovie_set_layer_once, s->exmovie_set_layer_once);
    hook_take(g_svc.exhylk_get_found_page, s->exhylk_get_found_page);
    hook_take(g_svc.exhylk_get_match_count, s->exhylk_get_match_count);
    hook_take(g_svc.exhylk_get_text_containing, s->exhylk_get_text_containing);
    hook_take(g_svc.exhylk_find_text, s->exhylk_find_text);
    hook_take(g_svc.imidx_get_keywords, s->imidx_get_keywords);
    // The node and sprite hooks belong together: a node got from ixasset_get_node or
    // ixasset_find_node is handed back to the xasset_* hooks, which know its layout. A double that
    // replaces only some of them would pass its own objects to another owner's code.
    hook_take(g_svc.ixasset_get_node, s->ixasset_get_node);
    hook_take(g_svc.ixasset_find_node, s->ixasset_find_node);
    hook_take(g_svc.ixasset_get_sprite, s->ixasset_get_sprite);
    hook_take(g_svc.xasset_get_prop, s->xasset_get_prop);
    hook_take(g_svc.xasset_set_prop, s->xasset_set_prop);
    hook_take(g_svc.xasset_call, s->xasset_call);
    hook_take(g_svc.xasset_reload_media, s->xasset_reload_media);
    hook_take(g_svc.sprite_get_prop, s->sprite_get_prop);
    hook_take(g_svc.sprite_set_prop, s->sprite_set_prop);
    hook_take(g_svc.sprite_call, s->sprite_call);
    hook_take(g_svc.xasstreg_get_at, s->xasstreg_get_at);
    hook_take(g_svc.vea_plux_file_of_type, s->vea_plux_file_of_type);
    hook_take(g_svc.match_wildcard, s->match_wildcard);
    hook_take(g_svc.match_next_word, s->match_next_word);
    hook_take(g_svc.match_count_words, s->match_count_words);
    hook_take(g_svc.match_is_boundary, s->match_is_boundary);
    hook_take(g_svc.match_is_whole_word, s->match_is_whole_word);
    // Install this with the next hook from the same owner, because a descriptor made by one is
    // destroyed by the other.
    hook_take(g_svc.qplux_method_desc_init, s->qplux_method_desc_init);
    hook_take(g_svc.qplux_method_desc_done, s->qplux_method_desc_done);
    hook_take(g_svc.qplux_find_global_method, s->qplux_find_global_method);
    hook_take(g_svc.qplux_call_method, s->qplux_call_method);
    hook_take(g_svc.xfsp_value_to_local_path, s->xfsp_value_to_local_path);
    hook_take(g_svc.jmpfsp_store_refs, s->jmpfsp_store_refs);
    hook_take(g_svc.jmpfsp_load_refs, s->jmpfsp_load_refs);
    hook_take(g_svc.jmp_to_piece, s->jmp_to_piece);
    hook_take(g_svc.jmpstk_push, s->jmpstk_push);
    hook_take(g_svc.jmpstk_pop, s->jmpstk_pop);
    hook_take(g_svc.jmpstk_read_file, s->jmpstk_read_file);
    hook_take(g_svc.jmpstk_peek_file, s->jmpstk_peek_file);
    hook_take(g_svc.jmp_make_resume_spec, s->jmp_make_resume_spec);
    hook_take(g_svc.cache_drop_discarded, s->cache_drop_discarded);
    hook_take(g_svc.cache_bytes_in_use, s->cache_bytes_in_use);
    hook_take(g_svc.cache_drop_key, s->cache_drop_key);
    hook_take(g_svc.cache_flush, s->cache_flush);
    hook_take(g_svc.pig_draw_graphic, s->pig_draw_graphic);
    hook_take(g_svc.pig_prefetch_graphic, s->pig_prefetch_graphic);
    hook_take(g_svc.exsound_poll, s->exsound_poll);
    hook_take(g_svc.exsound_get_playing_icon, s->exsound_get_playing_icon);
    hook_take(g_svc.xmo_preload, s->xmo_preload);
    hook_take(g_svc.xmo_unload_icon_movie, s->xmo_unload_icon_movie);
    hook_take(g_svc.xmo_unload_all, s->xmo_unload_all);
    hook_take(g_svc.media_imported_preload_icon, s->media_imported_preload_icon);
    hook_take(g_svc.media_imported_unload_icon, s->media_imported_unload_icon);
    hook_take(g_svc.ixasset_preload_icon, s->ixasset_preload_icon);
    hook_take(g_svc.ixasset_unload_icon, s->ixasset_unload_icon);
    hook_take(g_svc.ixasset_total_size, s->ixasset_total_size);
    hook_take(g_svc.ixasset_drop_idle, s->ixasset_drop_idle);
    // General and graphics functions.
    hook_take(g_svc.exmenu_bar_shown, s->exmenu_bar_shown);
    hook_take(g_svc.exmenu_bar_overlay, s->exmenu_bar_overlay);
    hook_take(g_svc.exclick_get_last_click, s->exclick_get_last_click);
    hook_take(g_svc.exclick_start_custom, s->exclick_start_custom);
    hook_take(g_svc.exsound_play_icon, s->exsound_play_icon);
    hook_take(g_svc.exsound_pause, s->exsound_pause);
    hook_take(g_svc.exsound_seek, s->exsound_seek);
    hook_take(g_svc.exsound_ms_to_samples, s->exsound_ms_to_samples);
    hook_take(g_svc.exmovie_restart, s->exmovie_restart);
    hook_take(g_svc.exmovie_freeze, s->exmovie_freeze);
    hook_take(g_svc.exmovie_seek, s->exmovie_seek);
    hook_take(g_svc.xmo_instance_value, s->xmo_instance_value);
    hook_take(g_svc.vdo_play_icon, s->vdo_play_icon);
    hook_take(g_svc.vdo_stop, s->vdo_stop);
    hook_take(g_svc.vdo_search_frame, s->vdo_search_frame);
    hook_take(g_svc.vdo_open_control_window, s->vdo_open_control_window);
    hook_take(g_svc.media_reader_class_name, s->media_reader_class_name);
    hook_take(g_svc.xfsp_extfile_get_text, s->xfsp_extfile_get_text);
}

// Hands out the table itself, not a copy, so a reference kept by a caller also shows hooks
// installed later.
const SfServices& evsf_services() { return g_svc; }
