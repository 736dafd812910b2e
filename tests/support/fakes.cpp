/*
 * Implements the message fakes, which record each text they are given and answer from a script. It
 * also gathers the fake services and a seeded random source into one Services value that is handed
 * to the scope_ member.
 */
#include "support/fakes.h"

namespace quillet::testing {

void FakeMessages::Show(MessageKind kind, const std::string& text, const std::string& title) {
    shown.push_back({kind, text, title});
}

Answer FakeMessages::Next() {
    // An empty script falls back to defaultAnswer and consumes nothing.
    if (script.empty()) return defaultAnswer;
    Answer a = script.front();
    script.pop_front();
    return a;
}

Answer FakeMessages::AskYesNo(const std::string& text, const std::string&) {
    questions.push_back(text);
    return Next();
}

Answer FakeMessages::AskYesNoCancel(const std::string& text, const std::string&) {
    questions.push_back(text);
    return Next();
}

Answer FakeMessages::Hint(const std::string& name, const std::string& text, bool withQuestion) {
    // A remembered hint answers without recording its text or touching the script. A hint without
    // a question returns Ok and leaves the script alone.
    if (auto it = rememberedHints.find(name); it != rememberedHints.end()) return it->second;
    questions.push_back(text);
    return withQuestion ? Next() : Answer::Ok;
}

std::vector<std::string> FakeMessages::Errors() const {
    std::vector<std::string> out;
    for (const auto& m : shown)
        if (m.kind == MessageKind::Error) out.push_back(m.text);
    return out;
}

namespace {
Services Build(FakeServices& f, IRandom& r) { return Services{&f.messages, &f.progress, &f.clock, &r, &f.memory}; }
} // namespace

// random_ is declared before scope_, so it already exists when Build dereferences it.
FakeServices::FakeServices(uint64_t seed) : random_(MakeDefaultRandom(seed)), scope_(Build(*this, *random_)) {}

} // namespace quillet::testing
