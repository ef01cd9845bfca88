// One line of meaning per element of the table, by FunctionId: what `wexel-tool elements`
// and docs/elements.md print beside the facts the element table itself gives (name, contexts,
// shapes, slots and their defaults). A test checks that every element has its line here.
#include "tools/element_notes.h"

#include <algorithm>
#include <iterator>

namespace wexel::tools {

namespace {

// One row of the table: the id is the search key and the text is what the lookup hands back. The
// rows are written as brace lists such as {49, "sprite; ..."}, so the order of the two fields is
// part of the format, and swapping them would stop the table from compiling. Both fields are plain
// values, which lets the whole table be a constexpr constant that needs no set-up at start-up and
// cannot be changed while the program runs. The element names at the row ends are source comments
// only, so a lookup cannot return or check them.
struct Note {
    // The key that the rows must ascend by, each id once. The ids have gaps, so an id is not an
    // array index: 50 and 52 have no row, which puts id 51 at index 50 and id 53 at index 51. A
    // new row therefore goes in at the place its id sorts to, not at the end. A row out of order
    // can make the binary search miss it or its neighbours, and of two rows with one id only the
    // first would be found. The compiler checks neither rule.
    int32_t function_id;
    // Points to a string literal, so the row does not own the text and nothing has to free it.
    // Backticks inside a text set off element names, as in "slot of `if`: the condition". Quotes
    // and backslashes need escaping in the source: the row for 202 is written with two backslashes
    // but holds one. Some texts hold characters beyond ASCII, such as π, ≠ and −, so code that
    // pads or cuts them by byte count can misalign a column or split a character. Different ids
    // may carry the same words, as 113 and 349 do, so a text does not identify its element.
    const char* meaning;
};

// Sorted by FunctionId.
constexpr Note kNotes[] = {
    {0, "icon variable read, old id"},                                        // picture_0
    {1, "organises items; transparent in sequences"},                         // group
    {2, "runs the first block when the condition holds, else the second"},    // if
    {3, "slot of `if`: the condition"},                                       // if_cond
    {4, "slot of `if`: block when true"},                                     // if_then
    {5, "slot of `if`: block when false"},                                    // if_else
    {6, "runs the block while the condition holds"},                          // while
    {7, "slot of `while`: the condition"},                                    // while_cond
    {8, "slot of `while` and `repeat`: the block"},                           // while_body
    {9, "sets the break bit: ends the innermost loop"},                       // break
    {10, "\"-\" in a literal"},                                               // literal_minus
    {11, "runs the branch whose value equals the selector"},                  // case
    {12, "the selector of a `case`, any type"},                               // case_expr
    {13, "one branch: its values, then its commands"},                        // case_on
    {14, "one value of a branch"},                                            // case_equ
    {15, "the block run when no value matches"},                              // default
    {16, "literal from its digit items, or from its name"},                   // num
    {17, "the digit 0: a constant, and a digit of a number literal"},         // digit_0
    {18, "the digit 1: a constant, and a digit of a number literal"},         // digit_1
    {19, "the digit 2: a constant, and a digit of a number literal"},         // digit_2
    {20, "the digit 3: a constant, and a digit of a number literal"},         // digit_3
    {21, "the digit 4: a constant, and a digit of a number literal"},         // digit_4
    {22, "the digit 5: a constant, and a digit of a number literal"},         // digit_5
    {23, "the digit 6: a constant, and a digit of a number literal"},         // digit_6
    {24, "the digit 7: a constant, and a digit of a number literal"},         // digit_7
    {25, "the digit 8: a constant, and a digit of a number literal"},         // digit_8
    {26, "the digit 9: a constant, and a digit of a number literal"},         // digit_9
    {27, "\".\" in a literal"},                                               // literal_point
    {28, "\"E\" in a literal"},                                               // literal_exponent
    {29, "all equal to the first; one operand: x = 0"},                       // =
    {30, "neighbours differ; one operand: x ≠ 0"},                            // <>
    {31, "non-increasing chain; one operand: x ≥ 0"},                         // >=
    {32, "non-decreasing chain; one operand: x ≤ 0"},                         // <=
    {33, "decreasing chain; one operand: x > 0"},                             // >
    {34, "increasing chain; one operand: x < 0"},                             // <
    {35, "all true; stops at the first false"},                               // and
    {36, "any true; stops at the first true"},                                // or
    {37, "exclusive or of all operands"},                                     // xor
    {38, "inverted operand"},                                                 // not
    {39, "sum"},                                                              // +
    {40, "difference; one operand: negation"},                                // -
    {41, "product"},                                                          // *
    {42, "quotient; one operand: reciprocal"},                                // /
    {43, "number variable"},                                                  // real
    {44, "icon variable (32 x 32)"},                                          // picture
    {45, "sound variable"},                                                   // sound
    {46, "music variable"},                                                   // music
    {47, "a user function; a call in every context"},                         // function
    {48, "map variable; slot 0 is displayed"},                                // map
    {49, "sprite; assignment sets its definition"},                           // sprite
    {51, "text variable"},                                                    // text
    {53, "input parameters of a definition"},                                 // iparam
    {54, "output parameter (result) of a definition"},                        // oparam
    {56, "variables sharing one moving index"},                               // list
    {58, "first sprite steps one cell forward"},                              // sprite1_step
    {59, "first sprite turns left"},                                          // sprite1_left
    {60, "first sprite turns right"},                                         // sprite1_right
    {61, "first sprite turns round"},                                         // sprite1_back
    {63, "logic variable"},                                                   // bool
    {64, "the text of the item's name"},                                      // text_const
    {65, "truth constant"},                                                   // true
    {66, "falsity constant"},                                                 // false
    {68, "second sprite steps one cell forward"},                             // sprite2_step
    {69, "second sprite turns left"},                                         // sprite2_left
    {70, "second sprite turns right"},                                        // sprite2_right
    {71, "second sprite turns round"},                                        // sprite2_back
    {72, "first sprite visible"},                                             // quick
    {73, "sets the return bit: ends the function"},                           // return
    {74, "second sprite visible"},                                            // sprite2_vis
    {76, "icon of the cell in front of the first"},                           // front1_icon
    {77, "first sprite's angle, radians"},                                    // sprite1_dir
    {78, "first sprite's x, cells"},                                          // sprite1_x
    {79, "first sprite's y, cells"},                                          // sprite1_y
    {80, "icon of the cell in front of the second"},                          // front2_icon
    {81, "second sprite's angle, radians"},                                   // sprite2_dir
    {82, "second sprite's x, cells"},                                         // sprite2_x
    {83, "second sprite's y, cells"},                                         // sprite2_y
    {89, "remainder with the sign of the dividend"},                          // mod
    {90, "sine, radians"},                                                    // sin
    {91, "cosine"},                                                           // cos
    {92, "tangent"},                                                          // tan
    {93, "cotangent"},                                                        // cot
    {94, "arcsine"},                                                          // arcsin
    {95, "arccosine"},                                                        // arccos
    {96, "arctangent"},                                                       // arctan
    {97, "arctangent of the reciprocal"},                                     // arccot
    {98, "π"},                                                                // pi
    {99, "truncation toward zero, 32 bits"},                                  // trunc
    {100, "fraction part"},                                                   // frac
    {101, "absolute value"},                                                  // abs
    {102, "square root"},                                                     // sqrt
    {103, "factorial from the table"},                                        // fact
    {104, "a draw in [0, 1) times the operand"},                              // random
    {105, "Euler's number"},                                                  // e
    {106, "degrees to radians"},                                              // deg_to_rad
    {107, "radians to degrees"},                                              // rad_to_deg
    {108, "decimal logarithm"},                                               // log
    {109, "natural logarithm"},                                               // ln
    {110, "e to the power"},                                                  // exp
    {111, "power, left to right"},                                            // pow
    {113, "the constant 0"},                                                  // zero_113
    {114, "π/4 radians"},                                                     // deg45
    {115, "π/2 radians"},                                                     // deg90
    {116, "3π/4 radians"},                                                    // deg135
    {117, "π radians"},                                                       // deg180
    {118, "5π/4 radians"},                                                    // deg225
    {119, "3π/2 radians"},                                                    // deg270
    {120, "7π/4 radians"},                                                    // deg315
    {122, "waits a number of seconds"},                                       // wait
    {124, "a key is held down"},                                              // key_pressed
    {125, "the oldest queued key code, or 0"},                                // key
    {126, "the oldest queued character, or empty"},                           // key_char
    {134, "F1"},                                                              // key_f1
    {135, "F2"},                                                              // key_f2
    {136, "F3"},                                                              // key_f3
    {137, "F4"},                                                              // key_f4
    {138, "F5"},                                                              // key_f5
    {139, "F6"},                                                              // key_f6
    {140, "F7"},                                                              // key_f7
    {141, "F8"},                                                              // key_f8
    {142, "F9"},                                                              // key_f9
    {143, "F10"},                                                             // key_f10
    {144, "F11"},                                                             // key_f11
    {145, "F12"},                                                             // key_f12
    {146, "letter A"},                                                        // key_a
    {147, "letter B"},                                                        // key_b
    {148, "letter C"},                                                        // key_c
    {149, "letter D"},                                                        // key_d
    {150, "letter E"},                                                        // key_e
    {151, "letter F"},                                                        // key_f
    {152, "letter G"},                                                        // key_g
    {153, "letter H"},                                                        // key_h
    {154, "letter I"},                                                        // key_i
    {155, "letter J"},                                                        // key_j
    {156, "letter K"},                                                        // key_k
    {157, "letter L"},                                                        // key_l
    {158, "letter M"},                                                        // key_m
    {159, "letter N"},                                                        // key_n
    {160, "letter O"},                                                        // key_o
    {161, "letter P"},                                                        // key_p
    {162, "letter Q"},                                                        // key_q
    {163, "letter R"},                                                        // key_r
    {164, "letter S"},                                                        // key_s
    {165, "letter T"},                                                        // key_t
    {166, "letter U"},                                                        // key_u
    {167, "letter V"},                                                        // key_v
    {168, "letter W"},                                                        // key_w
    {169, "letter X"},                                                        // key_x
    {170, "letter Y"},                                                        // key_y
    {171, "letter Z"},                                                        // key_z
    {172, "keypad 0"},                                                        // key_num0
    {173, "keypad 1"},                                                        // key_num1
    {174, "keypad 2"},                                                        // key_num2
    {175, "keypad 3"},                                                        // key_num3
    {176, "keypad 4"},                                                        // key_num4
    {177, "keypad 5"},                                                        // key_num5
    {178, "keypad 6"},                                                        // key_num6
    {179, "keypad 7"},                                                        // key_num7
    {180, "keypad 8"},                                                        // key_num8
    {181, "keypad 9"},                                                        // key_num9
    {182, "keypad decimal point"},                                            // key_num_decimal
    {183, "keypad +"},                                                        // key_num_plus
    {184, "keypad -"},                                                        // key_num_minus
    {185, "keypad multiply"},                                                 // key_num_multiply
    {186, "keypad divide"},                                                   // key_num_divide
    {187, "keypad Enter: Enter with the extended-key flag"},                  // key_num_enter
    {188, "Num Lock"},                                                        // key_num_lock
    {189, "digit 1"},                                                         // key_1
    {190, "digit 2"},                                                         // key_2
    {191, "digit 3"},                                                         // key_3
    {192, "digit 4"},                                                         // key_4
    {193, "digit 5"},                                                         // key_5
    {194, "digit 6"},                                                         // key_6
    {195, "digit 7"},                                                         // key_7
    {196, "digit 8"},                                                         // key_8
    {197, "digit 9"},                                                         // key_9
    {198, "digit 0"},                                                         // key_0
    {199, "`"},                                                               // key_grave
    {200, "-"},                                                               // key_minus
    {201, "="},                                                               // key_equals
    {202, "\\"},                                                              // key_backslash
    {203, "["},                                                               // key_left_bracket
    {204, "]"},                                                               // key_right_bracket
    {205, ";"},                                                               // key_semicolon
    {206, "'"},                                                               // key_quote
    {207, ","},                                                               // key_comma
    {208, "."},                                                               // key_period
    {209, "/"},                                                               // key_slash
    {210, "Esc"},                                                             // key_escape
    {211, "Tab"},                                                             // key_tab
    {212, "Caps Lock"},                                                       // key_caps_lock
    {213, "left Windows key"},                                                // key_windows
    {214, "Backspace"},                                                       // key_backspace
    {215, "Enter"},                                                           // key_enter
    {216, "Applications key"},                                                // key_apps
    {217, "cursor left"},                                                     // key_left
    {218, "cursor right"},                                                    // key_right
    {219, "cursor up"},                                                       // key_up
    {220, "cursor down"},                                                     // key_down
    {221, "Insert"},                                                          // key_insert
    {222, "Delete"},                                                          // key_delete
    {223, "Home"},                                                            // key_home
    {224, "End"},                                                             // key_end
    {225, "Page Up"},                                                         // key_page_up
    {226, "Page Down"},                                                       // key_page_down
    {227, "Print"},                                                           // key_print
    {228, "Scroll Lock"},                                                     // key_scroll_lock
    {229, "Pause"},                                                           // key_pause
    {230, "Shift"},                                                           // key_shift
    {231, "Ctrl"},                                                            // key_control
    {232, "Alt"},                                                             // key_alt
    {233, "Space"},                                                           // key_space
    {235, "left button held"},                                                // mouse_left
    {236, "right button held"},                                               // mouse_right
    {237, "mouse x, cells"},                                                  // mouse_x
    {238, "mouse y, cells"},                                                  // mouse_y
    {239, "texts byte-for-byte equal"},                                       // text_equal
    {240, "the same icon values"},                                            // icon_equal
    {244, "marker in main; the unparsed command line"},                       // command_line
    {245, "marker in main; the exit code"},                                   // return_code
    {246, "picture variable"},                                                // background
    {247, "runs the block a fixed number of times"},                          // repeat
    {248, "slot of `repeat`: the count"},                                     // repeat_count
    {249, "the shared empty icon"},                                           // icon_empty
    {250, "sprite position x, cells"},                                        // sprite_x
    {251, "sprite position y, cells"},                                        // sprite_y
    {252, "sprite angle, radians"},                                           // sprite_dir
    {253, "movement steps remain"},                                           // sprite_move
    {254, "sprite visible"},                                                  // sprite_vis
    {255, "entries; fixed at load"},                                          // list_size
    {256, "current entry 0 … size-1"},                                        // list_index
    {257, "step after every access"},                                         // list_auto
    {260, "field 1 of the cell under the first"},                             // cell1_val1
    {261, "field 1 of the cell under the second"},                            // cell2_val1
    {262, "field 2 of the cell under the first"},                             // cell1_val2
    {263, "field 2 of the cell under the second"},                            // cell2_val2
    {264, "field 3 of the cell under the first"},                             // cell1_val3
    {265, "field 3 of the cell under the second"},                            // cell2_val3
    {266, "flag 1 of the cell under the first"},                              // cell1_flag1
    {267, "flag 1 of the cell under the second"},                             // cell2_flag1
    {268, "flag 2 of the cell under the first"},                              // cell1_flag2
    {269, "flag 2 of the cell under the second"},                             // cell2_flag2
    {270, "flag 3 of the cell under the first"},                              // cell1_flag3
    {271, "flag 3 of the cell under the second"},                             // cell2_flag3
    {272, "flag 4 of the cell under the first"},                              // cell1_flag4
    {273, "flag 4 of the cell under the second"},                             // cell2_flag4
    {274, "flag 5 of the cell under the first"},                              // cell1_flag5
    {275, "flag 5 of the cell under the second"},                             // cell2_flag5
    {277, "the first n bytes"},                                               // text_left
    {278, "`text_left`: the count"},                                          // slot_278
    {279, "the text without its first n bytes"},                              // text_right
    {280, "`text_right`: the count"},                                         // slot_280
    {281, "count bytes from start"},                                          // text_mid
    {282, "`text_mid`: start and count"},                                     // slot_282
    {283, "`text_mid`: start and count"},                                     // slot_283
    {284, "bytes of a text"},                                                 // text_length
    {285, "all operands joined"},                                             // text_add
    {286, "number read from a text"},                                         // text_to_num
    {287, "a number written as text"},                                        // num_to_text
    {288, "texts in falling collation order"},                                // text_greater
    {289, "lower case"},                                                      // text_lower
    {290, "upper case"},                                                      // text_upper
    {291, "first position of a text in another, or −1"},                      // text_find
    {292, "the source text of the substring functions"},                      // slot_292
    {293, "`text_find`: the text searched for"},                              // slot_293
    {294, "the status-bar text"},                                             // status_text
    {295, "the window caption"},                                              // caption
    {296, "code of the first byte"},                                          // char_code
    {297, "a one-byte text of a code"},                                       // char
    {299, "plays a sound on a free channel"},                                 // sound_play
    {300, "stops a sound, or all sounds"},                                    // sound_stop
    {301, "colour of the item's own icon"},                                   // colour
    {303, "colour slot; `colour_shade`: level"},                              // slot_303
    {304, "pen width"},                                                       // slot_304
    {305, "a pen dot"},                                                       // draw_point
    {306, "`draw_point`: x, y"},                                              // slot_306
    {307, "`draw_point`: x, y"},                                              // slot_307
    {308, "a line"},                                                          // draw_line
    {309, "`draw_line`: x1, y1"},                                             // slot_309
    {310, "`draw_line`: x1, y1"},                                             // slot_310
    {311, "`draw_line`: x2, y2"},                                             // slot_311
    {312, "`draw_line`: x2, y2"},                                             // slot_312
    {313, "a rectangle outline"},                                             // draw_rect
    {314, "`draw_rect`: x1, y1"},                                             // slot_314
    {315, "`draw_rect`: x1, y1"},                                             // slot_315
    {316, "`draw_rect`: x2, y2"},                                             // slot_316
    {317, "`draw_rect`: x2, y2"},                                             // slot_317
    {318, "a filled rectangle"},                                              // fill_rect
    {319, "`fill_rect`: x1, y1"},                                             // slot_319
    {320, "`fill_rect`: x1, y1"},                                             // slot_320
    {321, "`fill_rect`: x2, y2"},                                             // slot_321
    {322, "`fill_rect`: x2, y2"},                                             // slot_322
    {323, "flood fill"},                                                      // fill
    {324, "`fill`: x, y"},                                                    // slot_324
    {325, "`fill`: x, y"},                                                    // slot_325
    {326, "a circle outline"},                                                // draw_circle
    {327, "`draw_circle`"},                                                   // slot_327
    {328, "`draw_circle`"},                                                   // slot_328
    {329, "`draw_circle`"},                                                   // slot_329
    {330, "a filled circle"},                                                 // fill_circle
    {331, "`fill_circle`"},                                                   // slot_331
    {332, "`fill_circle`"},                                                   // slot_332
    {333, "`fill_circle`"},                                                   // slot_333
    {334, "a filled triangle"},                                               // fill_triangle
    {335, "`fill_triangle`"},                                                 // slot_335
    {336, "`fill_triangle`"},                                                 // slot_336
    {337, "`fill_triangle`"},                                                 // slot_337
    {338, "`fill_triangle`"},                                                 // slot_338
    {339, "`fill_triangle`"},                                                 // slot_339
    {340, "`fill_triangle`"},                                                 // slot_340
    {341, "a shaded sphere"},                                                 // draw_sphere
    {342, "`draw_sphere`"},                                                   // slot_342
    {343, "`draw_sphere`"},                                                   // slot_343
    {344, "`draw_sphere`"},                                                   // slot_344
    {345, "a colour at a brightness level"},                                  // colour_shade
    {346, "colour slot; `colour_shade`: level"},                              // slot_346
    {347, "waits for a key code"},                                            // key_wait
    {348, "waits for a character"},                                           // key_char_wait
    {349, "the constant 0"},                                                  // zero_349
    {350, "right Windows key"},                                               // key_right_windows
    {351, "right Shift"},                                                     // key_right_shift
    {352, "right Ctrl"},                                                      // key_right_control
    {353, "right Alt"},                                                       // key_right_alt
    {354, "Num Lock state"},                                                  // num_lock
    {355, "Caps Lock state"},                                                 // caps_lock
    {356, "Scroll Lock state"},                                               // scroll_lock
    {357, "Insert state"},                                                    // insert_lock
    {358, "left click since the last read"},                                  // mouse_left_click
    {359, "right click since the last read"},                                 // mouse_right_click
    {360, "left double click since the last read"},                           // mouse_left_dclick
    {361, "right double click since the last read"},                          // mouse_right_dclick
    {362, "the mouse is inside a rectangle"},                                 // mouse_in_rect
    {363, "rectangle"},                                                       // slot_363
    {364, "rectangle"},                                                       // slot_364
    {365, "rectangle"},                                                       // slot_365
    {366, "rectangle"},                                                       // slot_366
    {367, "text in a font"},                                                  // draw_text
    {368, "`draw_text`: x, y, angle"},                                        // slot_368
    {369, "`draw_text`: x, y, angle"},                                        // slot_369
    {370, "`draw_text`: x, y, angle"},                                        // slot_370
    {371, "`draw_text`: height, width factor"},                               // slot_371
    {372, "`draw_text`: height, width factor"},                               // slot_372
    {373, "`draw_text` styles"},                                              // slot_373
    {374, "`draw_text` styles"},                                              // slot_374
    {375, "`draw_text` styles"},                                              // slot_375
    {376, "`draw_text` styles"},                                              // slot_376
    {377, "`draw_text` styles"},                                              // slot_377
    {378, "`draw_text` styles"},                                              // slot_378
    {379, "`draw_text`: the text"},                                           // slot_379
    {380, "number of lines"},                                                 // text_lines
    {381, "line n of the text"},                                              // text_line
    {382, "`text_line`: the line number"},                                    // slot_382
    {383, "a sound, or any sound, is playing"},                               // sound_playing
    {384, "`sound_play`: plays, restart"},                                    // slot_384
    {385, "icon of the cell under the first"},                                // cell1_icon
    {386, "icon of the cell under the second"},                               // cell2_icon
    {387, "a block of a picture"},                                            // draw_picture
    {388, "`draw_picture`"},                                                  // slot_388
    {389, "`draw_picture`"},                                                  // slot_389
    {390, "`draw_picture`"},                                                  // slot_390
    {391, "picture block"},                                                   // slot_391
    {392, "picture block"},                                                   // slot_392
    {393, "picture block"},                                                   // slot_393
    {394, "picture block"},                                                   // slot_394
    {395, "a picture grabbed from the backdrop"},                             // backdrop_picture
    {396, "an icon grabbed from the backdrop"},                               // backdrop_icon
    {398, "`sound_play`: sound, volume, balance"},                            // slot_398
    {399, "`sound_play`: sound, volume, balance"},                            // slot_399
    {400, "`sound_play`: sound, volume, balance"},                            // slot_400
    {401, "`sound_play`: plays, restart"},                                    // slot_401
    {402, "a remark; compiles to nothing"},                                   // comment
    {404, "an icon as cursor over a rectangle"},                              // cursor_area
    {405, "`cursor_area`: icon, x, y"},                                       // slot_405
    {406, "`cursor_area`: icon, x, y"},                                       // slot_406
    {407, "`cursor_area`: icon, x, y"},                                       // slot_407
    {408, "`cursor_area`: size"},                                             // slot_408
    {409, "`cursor_area`: size"},                                             // slot_409
    {410, "plays music once"},                                                // music_play
    {411, "plays music repeatedly"},                                          // music_loop
    {412, "stops the music"},                                                 // music_stop
    {413, "the music is paused"},                                             // music_paused
    {414, "music is open"},                                                   // music_playing
    {415, "play position, seconds"},                                          // music_position
    {416, "length, seconds"},                                                 // music_length
    {417, "colour number from levels 0 … 1"},                                 // rgb
    {418, "`rgb`: levels"},                                                   // slot_418
    {419, "`rgb`: levels"},                                                   // slot_419
    {420, "`rgb`: levels"},                                                   // slot_420
    {421, "colour of a drawing-layer pixel"},                                 // point_colour
    {422, "`point_colour`: x, y"},                                            // slot_422
    {423, "`point_colour`: x, y"},                                            // slot_423
    {424, "square"},                                                          // sqr
    {427, "plays a CD track"},                                                // cd_play
    {428, "stops the CD"},                                                    // cd_stop
    {429, "the CD is paused"},                                                // cd_paused
    {430, "the CD is playing"},                                               // cd_playing
    {431, "disc length, seconds"},                                            // cd_length
    {432, "number of tracks"},                                                // cd_tracks
    {433, "disc position, seconds"},                                          // cd_position
    {434, "current track"},                                                   // cd_track
    {435, "current track length, seconds"},                                   // cd_track_length
    {436, "track position, seconds"},                                         // cd_track_position
    {439, "creates a file"},                                                  // file_create
    {440, "creates a directory with its parents"},                            // dir_create
    {441, "deletes a file or an empty directory"},                            // file_delete
    {442, "a file or directory exists"},                                      // file_exists
    {443, "the current directory"},                                           // dir_current
    {444, "size of the current disk, bytes"},                                 // disk_size
    {445, "free bytes of the current disk"},                                  // disk_free
    {446, "label of the current volume"},                                     // volume_label
    {447, "serial number of the current volume"},                             // disk_serial
    {448, "the file the read side reads"},                                    // file_read
    {449, "the file the write side writes"},                                  // file_write
    {450, "copies the read file to the write name"},                          // file_copy
    {451, "moves the read file to the write name"},                           // file_move
    {454, "read-only attribute"},                                             // file_readonly
    {455, "hidden attribute"},                                                // file_hidden
    {456, "system attribute"},                                                // file_system
    {457, "the read name is a directory"},                                    // file_directory
    {458, "archive attribute"},                                               // file_archive
    {459, "temporary attribute"},                                             // file_temporary
    {460, "compressed attribute"},                                            // file_compressed
    {461, "offline attribute"},                                               // file_offline
    {462, "creation time"},                                                   // file_created
    {463, "last access time"},                                                // file_accessed
    {464, "last write time"},                                                 // file_modified
    {466, "1 byte signed"},                                                   // file_int8
    {467, "1 byte unsigned"},                                                 // file_uint8
    {468, "2 bytes signed"},                                                  // file_int16
    {469, "2 bytes unsigned"},                                                // file_uint16
    {470, "4 bytes signed"},                                                  // file_int32
    {471, "4 bytes unsigned"},                                                // file_uint32
    {472, "4 bytes IEEE single"},                                             // file_float
    {473, "8 bytes IEEE double"},                                             // file_double
    {474, "text ended by a zero byte"},                                       // file_text0
    {475, "text ended by a line break"},                                      // file_line
    {476, "fixed-length text field"},                                         // file_field_text
    {477, "icon read from or saved to the data file"},                        // icon_file
    {478, "picture read from or saved to the data file"},                     // picture_file
    {479, "sound read from or saved to the data file"},                       // file_sound
    {480, "music read from or saved to the data file"},                       // file_music
    {481, "read position, bytes"},                                            // file_read_pos
    {482, "write position, bytes"},                                           // file_write_pos
    {484, "the current local time number; sets the clock"},                   // time_now
    {485, "local time number as UTC"},                                        // time_to_utc
    {486, "UTC time number as local time"},                                   // time_from_utc
    {487, "time number from calendar fields"},                                // time_make
    {488, "`time_make` fields"},                                              // slot_488
    {489, "`time_make` fields"},                                              // slot_489
    {490, "`time_make` fields"},                                              // slot_490
    {491, "`time_make` fields"},                                              // slot_491
    {492, "`time_make` fields"},                                              // slot_492
    {493, "`time_make` fields"},                                              // slot_493
    {494, "`time_make` fields"},                                              // slot_494
    {495, "year of a time number"},                                           // time_year
    {496, "month 1–12"},                                                      // time_month
    {497, "day of the month"},                                                // time_day
    {498, "day of the week, 0 = Sunday"},                                     // time_weekday
    {499, "hour 0–23"},                                                       // time_hour
    {500, "minute"},                                                          // time_minute
    {501, "second"},                                                          // time_second
    {502, "millisecond"},                                                     // time_ms
    {503, "day.month.year"},                                                  // date_text
    {504, "month/day/year"},                                                  // date_text_us
    {505, "year-month-day"},                                                  // date_text_iso
    {506, "hour:minute:second, 24 hours"},                                    // time_text
    {507, "hour:minute:second with a or p"},                                  // time_text_12
    {508, "size of the read file; sets the write file's"},                    // file_size
    {509, "the error flag"},                                                  // file_error
    {510, "length of fixed-length text fields"},                              // file_field
    {511, "drive type of the current disk"},                                  // disk_type
    {512, "two decimal digits, 00 … 99"},                                     // two_digits
    {513, "eight hexadecimal digits"},                                        // hex
    {514, "3 bytes signed"},                                                  // file_int24
    {515, "3 bytes unsigned"},                                                // file_uint24
    {517, "message box; the button pressed"},                                 // message_box
    {518, "`message_box`: message, caption, icon, buttons, default button"},  // slot_518
    {519, "`message_box`: message, caption, icon, buttons, default button"},  // slot_519
    {520, "`message_box`: message, caption, icon, buttons, default button"},  // slot_520
    {521, "`message_box`: message, caption, icon, buttons, default button"},  // slot_521
    {522, "`message_box`: message, caption, icon, buttons, default button"},  // slot_522
    {523, "carriage return and line feed"},                                   // new_line
    {524, "the input dialog; the typed text"},                                // input_box
    {525, "`input_box`: label lines"},                                        // slot_525
    {526, "`input_box`: label lines"},                                        // slot_526
    {527, "`input_box`: label lines"},                                        // slot_527
    {528, "`input_box`: the initial edit text"},                              // slot_528
    {529, "no valid disc; the command opens or closes the door"},             // cd_none
    {530, "bits per sample"},                                                 // sound_bits
    {531, "samples per second"},                                              // sound_rate
    {532, "two channels"},                                                    // sound_stereo
    {533, "duration, seconds"},                                               // sound_length
    {534, "converted to 8 bits"},                                             // sound_to_8bit
    {535, "converted to 16 bits"},                                            // sound_to_16bit
    {536, "converted to stereo"},                                             // sound_to_stereo
    {537, "converted to mono"},                                               // sound_to_mono
    {538, "resampled to 11025 Hz"},                                           // sound_to_11025
    {539, "resampled to 22050 Hz"},                                           // sound_to_22050
    {540, "resampled to 44100 Hz"},                                           // sound_to_44100
    {541, "sounds joined in order"},                                          // sound_join
    {542, "resampled by a factor"},                                           // sound_speed
    {543, "`sound_speed`: sound, factor"},                                    // slot_543
    {544, "`sound_speed`: sound, factor"},                                    // slot_544
    {545, "a generated tone"},                                                // sound_tone
    {546, "`sound_tone`: frequency, duration"},                               // slot_546
    {547, "`sound_tone`: frequency, duration"},                               // slot_547
    {549, "map width in cells"},                                              // map_width
    {550, "map height in cells"},                                             // map_height
    {551, "map cell: x and y"},                                               // slot_551
    {552, "map cell: x and y"},                                               // slot_552
    {553, "map cell: the map"},                                               // slot_553
    {554, "icon of cell (x, y) of a map"},                                    // map_icon
    {555, "field 1 of cell (x, y) of a map"},                                 // map_val1
    {556, "field 2 of cell (x, y) of a map"},                                 // map_val2
    {557, "field 3 of cell (x, y) of a map"},                                 // map_val3
    {558, "flag 1 of cell (x, y) of a map"},                                  // map_flag1
    {559, "flag 2 of cell (x, y) of a map"},                                  // map_flag2
    {560, "flag 3 of cell (x, y) of a map"},                                  // map_flag3
    {561, "flag 4 of cell (x, y) of a map"},                                  // map_flag4
    {562, "flag 5 of cell (x, y) of a map"},                                  // map_flag5
    {563, "a map with a rectangle copied into it"},                           // map_copy
    {564, "`map_copy`: source, x, y"},                                        // slot_564
    {565, "`map_copy`: source, x, y"},                                        // slot_565
    {566, "`map_copy`: source, x, y"},                                        // slot_566
    {567, "`map_copy`: width, height"},                                       // slot_567
    {568, "`map_copy`: width, height"},                                       // slot_568
    {570, "moves every sprite along x"},                                      // sprites_shift_x
    {571, "moves every sprite along y"},                                      // sprites_shift_y
    {572, "sprite window edge, cells"},                                       // sprite_window_left
    {573, "sprite window edge, cells"},                              // sprite_window_bottom
    {574, "sprite window edge, cells"},                              // sprite_window_right
    {575, "sprite window edge, cells"},                              // sprite_window_top
    {576, "console mode"},                                           // console
    {577, "writes to standard output"},                              // console_out
    {578, "a line from standard input"},                             // console_in
    {579, "writes to standard error"},                               // console_err
    {580, "parameter n of the command line"},                        // command_param
    {581, "path of the program's executable"},                       // program_path
    {582, "starts a program"},                                       // run
    {583, "runs a program; its exit code"},                          // run_wait
    {585, "joystick x axis"},                                        // joy_x
    {586, "joystick y axis"},                                        // joy_y
    {587, "joystick z axis"},                                        // joy_z
    {588, "joystick button 1 held"},                                 // joy_button1
    {589, "joystick button 2 held"},                                 // joy_button2
    {590, "joystick button 3 held"},                                 // joy_button3
    {591, "joystick button 4 held"},                                 // joy_button4
    {593, "the window the commands work on"},                        // window_current
    {594, "closes a window by number"},                              // window_close
    {595, "a window with a close box"},                              // window_new
    {596, "left edge, cells"},                                       // window_x
    {597, "bottom edge, cells"},                                     // window_y
    {598, "width, cells"},                                           // window_width
    {599, "height, cells"},                                          // window_height
    {600, "text of the window or control"},                          // control_text
    {601, "shown"},                                                  // window_visible
    {602, "blocked for the user"},                                   // window_disabled
    {603, "a push button"},                                          // button_new
    {604, "activated since the last read"},                          // window_clicked
    {605, "a check box"},                                            // check_box_new
    {606, "a text field"},                                           // edit_new
    {607, "a radio button of the group"},                            // radio_new
    {609, "a multi-line text field"},                                // memo_new
    {611, "checked"},                                                // window_checked
    {612, "the control with the keyboard focus"},                    // window_focus
    {613, "the default push button"},                                // default_button_new
    {614, "an icon button"},                                         // icon_button_new
    {615, "a group frame"},                                          // group_box_new
    {616, "a list"},                                                 // list_box_new
    {617, "a text label"},                                           // label_new
    {618, "a drop-down list"},                                       // combo_list_new
    {619, "a drop-down combo box"},                                  // combo_edit_new
    {620, "bold font"},                                              // window_bold
    {621, "fixed-pitch font"},                                       // window_fixed
    {622, "a radio button starting a group"},                        // radio_group_new
    {624, "appends a line to a list"},                               // list_add
    {625, "empties a list"},                                         // list_clear
    {626, "a list with an edit field"},                              // combo_box_new
    {627, "a three-state check box"},                                // check_box3_new
    {628, "third state of a check box"},                             // window_indeterminate
    {629, "a dialog window"},                                        // dialog_new
    {630, "icon of a window, button or icon control"},               // window_icon
    {631, "an icon"},                                                // icon_new
    {632, "sprite definition read from or saved to the data file"},  // sprite_file
    {633, "2π radians"},                                             // deg360
    {634, "one pixel in cell units"},                                // pixel
    {635, "−1"},                                                     // minus_one
    {636, "phase shown next"},                                       // sprite_phase
    {637, "status value shown by it"},                               // sprite_status
    {638, "full-screen display"},                                    // full_screen
    {639, "empties both key queues"},                                // key_clear
    {640, "play position, seconds"},                                 // sound_position
    {641, "all playing paused"},                                     // sound_paused
    {642, "names of the files matching a pattern"},                  // file_list
};

}  // namespace

// Finds the text by binary search over the sorted rows, about ten comparisons for a table of this
// size, instead of indexing by id, which the gaps rule out. An id without a row gives nullptr, not
// an empty string, so a caller has to test the result before printing it or building a std::string
// from it. Any int32_t may be passed, negative ones included. The function reads only constants
// and keeps no state, so calls can come in any order and do not affect each other.
const char* ElementMeaning(int32_t function_id) {
    // Gives the first row whose id is not less than the one asked for, which is either the match
    // or the place where it would stand. For 51 the rows up to 49 compare as less and the search
    // stops on row 51; for 50 it stops on that same row, so the result alone does not prove a
    // match. The comparison takes the row first and the plain id second, as lower_bound calls it,
    // and so no dummy Note has to be built for the search. It must stay a strict "less than": with
    // "<=" a search for 49 would run on to row 51 and every lookup would fail.
    auto it = std::lower_bound(std::begin(kNotes), std::end(kNotes), function_id,
                               [](const Note& n, int32_t id) { return n.function_id < id; });
    // Sorts out the two ways a search can miss. An id above the last row, such as 643, leaves the
    // iterator at the end, where there is no row to read; this test has to come first so that the
    // "or" skips the second one. An id in a gap or below the first row lands on a larger
    // neighbour: 50 stops at 51 and -1 stops at 0, and the comparison of ids turns both into
    // nullptr. Without it the caller would get the meaning of another element. The last id, 642,
    // still passes, since its row lies just before the end.
    if (it == std::end(kNotes) || it->function_id != function_id) return nullptr;
    // Hands out the table's own pointer, not a copy. The literal lives as long as the program, so
    // the caller may keep the pointer without copying the text, but must not free it or write
    // through it. Asking again for the same id gives the same pointer. Pointers of different ids
    // should not be compared to tell elements apart, because the compiler may store equal literals
    // once.
    return it->meaning;
}

}  // namespace wexel::tools
