#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "document/document.h"
#include "support/boxfixture.h"
#include "support/programmerfixture.h"
#include "support/scripteddialogport.h"

namespace qtx::test {

// Records the hints a view gets.
class CHintLog : public CDocumentObserver {
public:
    void OnUpdate(int hint) override { hints.push_back(hint); }
    std::vector<int> hints;
};

// The document's world: the box's world with a scripted user and scripted dialogs.
class DocumentOnEmulator : public BoxOnEmulator {
protected:
    // A request as the tests compose it, without its CR.
    static std::string Sent(std::uint8_t command, const std::string& payload = {}) {
        std::string frame = Request(command, payload);
        frame.pop_back();
        return frame;
    }

    CScriptedUserPort user;
    CScriptedDialogPort dialogs;
    CEnvironmentGuard environment;
};

} // namespace qtx::test
