/*
 * Builds an HTML table of the parameters for each interface language and splices it between that
 * language's markers in the manual page. Names, limits, defaults and English help come from the
 * plug-in's parameter table, translated descriptions from the language packs, and column and group
 * headings from the labels here. The result depends only on those tables and the page, so running
 * it again on its own output changes nothing, which is what lets a caller check for an outdated
 * page by comparison.
 */
#include "tools/manual-gen/manual_reference.h"

#include <cstdio>

#include "i18n/language_pack.h"
#include "i18n/pack_slots.h"
#include "plugin/parameter_table.h"

namespace varnholt::manualgen {
namespace {

using i18n::UiLang;
using plugin::kMeta;

// Parameter id of each rack knob, by knob index (the editor's knob layout).
constexpr uint32_t kKnobParams[19] = {2, 3, 23, 4, 5, 28, 9, 6, 7, 8, 10, 25, 11, 29, 15, 16, 17, 19, 21};

// Fixed wording of one table; the group names must keep the order of kGroups in groupLabel, which
// picks them by position.
struct Labels {
    const char* number;
    const char* parameter;
    const char* range;
    const char* defaultValue;
    const char* description;
    const char* groups[5];  // Resonator, Circuit, Filter, Output, Modulation
};

// Indexed by the numeric value of UiLang, so the rows must follow the enum's order. A language
// added without a row here would get null pointers, which must not be appended to a string.
constexpr Labels kLabels[i18n::kUiLangCount] = {
    {"#", "Parameter", "Range / choices", "Default", "What it does",
     {"Resonator", "Circuit", "Filter", "Output", "Modulation"}},
    {"#", "파라미터", "범위 / 선택지", "기본값", "하는 일", {"레조네이터", "회로", "필터", "출력", "모듈레이션"}},
    {"#", "パラメーター", "範囲 / 選択肢", "初期値", "役割", {"レゾネーター", "回路", "フィルター", "出力", "モジュレーション"}},
    {"#", "Parameter", "Bereich / Auswahl", "Standard", "Wirkung", {"Resonator", "Schaltung", "Filter", "Ausgang", "Modulation"}},
    {"#", "Parámetro", "Rango / opciones", "Por defecto", "Qué hace",
     {"Resonador", "Circuito", "Filtro", "Salida", "Modulación"}},
    {"#", "Paramètre", "Plage / choix", "Défaut", "Rôle", {"Résonateur", "Circuit", "Filtre", "Sortie", "Modulation"}},
    {"#", "参数", "范围 / 选项", "默认值", "作用", {"共鸣器", "电路", "滤波器", "输出", "调制"}},
};

// Matches the group by its English text. A group that is not in the list is returned untranslated,
// so a renamed group shows up in English instead of failing.
const char* groupLabel(UiLang lang, const char* group) {
    static constexpr const char* kGroups[5] = {"Resonator", "Circuit", "Filter", "Output", "Modulation"};
    const Labels& l = kLabels[static_cast<int>(lang)];
    for (int i = 0; i < 5; ++i)
        if (std::string_view(group) == kGroups[i]) return l.groups[i];
    return group;
}

// Working byte by byte is fine for UTF-8, since bytes of multi-byte characters never equal these
// ASCII signs. Single quotes pass unchanged, so the result fits element text and double-quoted
// attributes only.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

std::string formatted(uint32_t id, double plain) {
    char buf[96];
    plugin::formatPlainValueText(id, plain, buf, sizeof(buf));
    return buf;
}

// Returns the position in kKnobParams, which also selects the knob's texts in the language pack:
// parameter 23 gives 2. Parameters without a knob give -1.
int knobIndexOf(uint32_t id) {
    for (int i = 0; i < 19; ++i)
        if (kKnobParams[i] == id) return i;
    return -1;
}

// The help card that describes a parameter without a knob (-1: none).
int docSlotOf(uint32_t id) {
    using namespace i18n::slot;
    // Routing mode and drive circuit have no entry here because appendDescription turns their
    // cards into a list, one item for each choice.
    switch (id) {
        case plugin::kParamLevelMatch: return kDocLevelMatch;
        case plugin::kParamZeroLatency: return kDocZeroLatency;
        case plugin::kParamMasterBypass: return kDocBypass;
        case plugin::kParamEnvTarget: return kDocEnvTarget;
        case plugin::kParamLfoShape: return kDocLfoWave;
        case plugin::kParamLfoTarget: return kDocLfoTarget;
        case plugin::kParamPreDelaySync: return kDocPreDelaySync;
        case plugin::kParamFreeze: return kDocFreeze;
        case plugin::kParamSpringCrash: return kDocCrash;
        default: return -1;
    }
}

// English uses the parameter table's help directly. Other languages try the knob text, then the
// choice lists, then a single help card; a parameter with none of these gets an empty cell.
void appendDescription(std::string& out, UiLang lang, uint32_t id) {
    if (lang == UiLang::English) {
        appendEscaped(out, kMeta[id].help);
        return;
    }
    const int knob = knobIndexOf(id);
    if (knob >= 0) {
        appendEscaped(out, i18n::packText(lang, i18n::slot::knobDescription(knob)));
        return;
    }
    if (id == plugin::kParamRoutingMode || id == plugin::kParamDriveCircuit) {
        const int first = id == plugin::kParamRoutingMode ? i18n::slot::kDocRoutingMode0 : i18n::slot::kDocCircuit0;
        out += "<ul>";
        for (int i = 0; i < 3; ++i) {
            // The cards of neighbouring choices start four slots apart, so the third choice is
            // read from first + 8.
            const i18n::LocalizedButtonDoc doc = i18n::packButtonDoc(lang, first + 4 * i);
            out += "<li><b>";
            appendEscaped(out, doc.title);
            out += "</b> — ";
            appendEscaped(out, doc.body);
            out += "</li>";
        }
        out += "</ul>";
        return;
    }
    const int doc = docSlotOf(id);
    if (doc >= 0) appendEscaped(out, i18n::packButtonDoc(lang, doc).body);
}

// The localized title under the host name, when the editor has one.
std::string localizedTitle(UiLang lang, uint32_t id) {
    const int knob = knobIndexOf(id);
    if (knob >= 0) return i18n::packText(lang, i18n::slot::knobTitle(knob));
    const int doc = docSlotOf(id);
    if (doc >= 0) return i18n::packButtonDoc(lang, doc).title;
    return {};
}

// No choices means a plain range from minimum to maximum. Otherwise the stored numbers are listed
// with their names, in the form "0 = A · 1 = B". The text is not escaped yet; the caller does
// that.
std::string rangeText(uint32_t id) {
    const int count = plugin::parameterChoiceCount(id);
    if (count == 0) return formatted(id, kMeta[id].minValue) + " … " + formatted(id, kMeta[id].maxValue);
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i > 0) s += " · ";
        s += std::to_string(i);
        s += " = ";
        s += plugin::parameterChoiceName(id, i);
    }
    return s;
}

}  // namespace

// The headings go out unescaped, which works because no label contains a markup character; a label
// with an ampersand would have to be written as an entity.
std::string buildParameterReference(UiLang lang) {
    const Labels& l = kLabels[static_cast<int>(lang)];
    const char* code = i18n::langCode(lang);
    std::string out;
    out += "\n<div class=\"table-wrap\"><table class=\"params\">\n<thead><tr><th>";
    out += l.number;
    out += "</th><th>";
    out += l.parameter;
    out += "</th><th>";
    out += l.range;
    out += "</th><th>";
    out += l.defaultValue;
    out += "</th><th>";
    out += l.description;
    out += "</th></tr></thead>\n<tbody>\n";
    // The id is at once the index into kMeta, the printed number and part of the row's anchor, so
    // reordering parameters changes existing links into the manual.
    for (uint32_t id = 0; id < plugin::kNumParameters; ++id) {
        const plugin::ParameterMetadata& m = kMeta[id];
        char anchor[32];
        // The language code keeps row ids distinct, since the tables of all languages share one
        // page.
        std::snprintf(anchor, sizeof(anchor), "p-%s-%u", code, static_cast<unsigned>(id));
        out += "<tr id=\"";
        out += anchor;
        out += "\"><td>";
        out += std::to_string(id);
        out += "</td><td><b>";
        appendEscaped(out, m.name);
        out += "</b>";
        const std::string title = localizedTitle(lang, id);
        // Leaves out the second line when the editor's title only repeats the host name or there
        // is no title.
        if (!title.empty() && title != m.name) {
            out += "<br><span class=\"alt\">";
            appendEscaped(out, title);
            out += "</span>";
        }
        out += "<br><span class=\"grp\">";
        appendEscaped(out, groupLabel(lang, m.group));
        out += "</span></td><td>";
        appendEscaped(out, rangeText(id));
        out += "</td><td>";
        appendEscaped(out, formatted(id, m.defaultValue));
        out += "</td><td>";
        appendDescription(out, lang, id);
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table></div>\n";
    return out;
}

// Edits a copy and hands it over at the end, so on failure out keeps its old content even if some
// languages were already replaced.
bool rewriteParameterReferences(std::string_view page, std::string& out, std::string& error) {
    std::string result(page);
    for (int i = 0; i < i18n::kUiLangCount; ++i) {
        const UiLang lang = static_cast<UiLang>(i);
        const std::string begin = std::string("<!-- manual-gen:params:") + i18n::langCode(lang) + ":begin -->";
        const std::string end = std::string("<!-- manual-gen:params:") + i18n::langCode(lang) + ":end -->";
        const size_t b = result.find(begin);
        // The search for the end marker starts behind the begin marker, so an end that stands
        // before its begin counts as missing.
        const size_t e = b == std::string::npos ? std::string::npos : result.find(end, b + begin.size());
        if (b == std::string::npos || e == std::string::npos) {
            error = "missing marker pair for language '" + std::string(i18n::langCode(lang)) + "'";
            return false;
        }
        // Only the first block would be refreshed, leaving a second one outdated unnoticed, so a
        // repeated begin marker is an error.
        if (result.find(begin, b + begin.size()) != std::string::npos) {
            error = "marker for language '" + std::string(i18n::langCode(lang)) + "' appears twice";
            return false;
        }
        // Both markers stay in place for the next run. Positions are searched afresh for each
        // language because a replacement shifts the text after it.
        const size_t from = b + begin.size();
        result.replace(from, e - from, buildParameterReference(lang));
    }
    out = std::move(result);
    return true;
}

}  // namespace varnholt::manualgen
