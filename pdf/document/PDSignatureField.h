#pragma once
// A signature field (/FT /Sig): its signature value, made on first use
// from /V, and filling it in, which reserves room for the signature and
// marks the document for signing on its next save.

#include "PDFormField.h"
#include "PDSignature.h"

#include <memory>
#include <string>

class TqzPDSignatureField : public TqzPDFormField {
public:
    TqzPDSignatureField();
    TqzPDSignatureField(TqzPDDocument* AParentDoc, TqzPDElement* AParentElement, TqzPDBaseObject* ABaseObject);
    ~TqzPDSignatureField() override;
    std::unique_ptr<TqzPDFormField> Clone() const override { return std::make_unique<TqzPDSignatureField>(); }

    TqzPDSignature* GetSignature();
    // Stores the signer's data and, unless the field holds a signature
    // dictionary already, makes /V the reserved dictionary and marks the
    // document for signing.
    void Fill(std::string_view APFXFileName, std::string_view APFXPassword, double ADateTime, std::string_view AReason,
              std::string_view ALocation, std::string_view AContactInfo);
    void Fill(std::string_view APFXFileName, std::string_view APFXPassword, std::string_view AReason,
              std::string_view ALocation, std::string_view AContactInfo) {
        Fill(APFXFileName, APFXPassword, 0, AReason, ALocation, AContactInfo);
    }
    const std::string& GetNormalCaption();
    void SetNormalCaption(std::string_view Value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }

    // A new reserved signature value dictionary in ADoc (its only entry the
    // key the signing save looks for, with room for the real one), and the
    // base document's signature record filled from ASignature. Returns the
    // new object's number.
    // Raises ExSignError when ADoc already holds a signature its next save
    // makes (CheckNoPendingSignature says so first).
    static uint32_t MakeSignatureValueDict(TqzPDDocument& ADoc, const TqzPDSignature& ASignature);
    // A save signs one reserved field with the one signer's record of the
    // base document, and a second signature must cover the first one's
    // bytes: a document takes one new signature between loading and saving.
    // Raises ExSignError when ADoc is marked for signing already.
    static void CheckNoPendingSignature(TqzPDDocument& ADoc);
    // Called as field AField leaves ADoc's form: when it is the field the
    // next save was to sign, that save no longer signs (it would find no
    // field to sign and refuse every save) and the signer's record goes.
    static void ForgetPendingSignature(TqzPDDocument& ADoc, TqzPDDictionary& AField);

protected:
    std::string AppearanceContent(int AState, double W, double H, std::string_view AFont) override;

private:
    std::string FNormalCaption;
    bool FVisible = true;
    std::unique_ptr<TqzPDSignature> FSignature;
};
