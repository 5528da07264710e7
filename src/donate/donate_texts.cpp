/*
 * Holds the donation reminder's texts as a table of six language rows, copied from a constant
 * table whose row 0 is English. The constructor copies the constant into owned strings so that
 * Replace can change a cell without touching the constant. Row and MatchLanguageAtStart search
 * only the constant's names, so a replaced language name never changes lookup. Text by name goes
 * through Row, so an unknown language reads the English texts. Name matching folds only the ASCII
 * letters, so accented bytes must match exactly.
 */
#include "donate/donate_texts.h"

namespace pictavo {

namespace {

using Row = std::array<const char*, DonateTexts::kTextCount>;

// English first: it is the row of every language without one of its own.
const std::array<Row, DonateTexts::kLanguageCount> kBuiltIn = {{
    {"English", "Please click the \"Donate\" button, thank you.",
     "Thank you very much for your donation to us.", "Information", "Dear user!",
     "Our software has been free for many years with a good reputation among users. But we are "
     "very poor and need your help. Please kindly help us through the difficulties.\n"
     "Thank you my friend, good luck with you!",
     "Note: Please click the \"Donate\" button to donate through PayPal or credit card. Any "
     "amount is OK.",
     "Donate", "I have donated", "Make a donation"},
    {"Spanish", "Por favor, haga clic en el botón \"Donar\", gracias.",
     "Muchas gracias por su donación.", "Información", "¡Estimado usuario!",
     "Nuestro programa es gratuito desde hace muchos años y goza de buena fama entre los "
     "usuarios. Pero somos muy pobres y necesitamos su ayuda. Por favor, ayúdenos a superar "
     "las dificultades.\n"
     "¡Gracias, amigo mío, y buena suerte!",
     "Nota: haga clic en el botón \"Donar\" para donar con PayPal o tarjeta de crédito. "
     "Cualquier cantidad es bienvenida.",
     "Donar", "Ya he donado", "Hacer un donativo"},
    {"German", "Bitte klicken Sie auf die Schaltfläche \"Spenden\", danke.",
     "Vielen herzlichen Dank für Ihre Spende.", "Information", "Liebe Nutzerin, lieber Nutzer!",
     "Unsere Software ist seit vielen Jahren kostenlos und bei ihren Nutzern gut angesehen. "
     "Aber wir sind sehr arm und brauchen Ihre Hilfe. Bitte helfen Sie uns durch die "
     "schwierige Zeit.\n"
     "Danke, mein Freund, und alles Gute!",
     "Hinweis: Klicken Sie bitte auf die Schaltfläche \"Spenden\", um mit PayPal oder "
     "Kreditkarte zu spenden. Jeder Betrag hilft.",
     "Spenden", "Ich habe gespendet", "Spenden"},
    {"French", "Veuillez cliquer sur le bouton \"Faire un don\", merci.",
     "Merci infiniment pour votre don.", "Information", "Cher utilisateur,",
     "Notre logiciel est gratuit depuis de nombreuses années et jouit d'une bonne réputation "
     "auprès de ses utilisateurs. Mais nous sommes très pauvres et avons besoin de votre "
     "aide. Aidez-nous, s'il vous plaît, à traverser ces difficultés.\n"
     "Merci, mon ami, et bonne chance !",
     "Remarque : cliquez sur le bouton \"Faire un don\" pour donner par PayPal ou carte "
     "bancaire. Tout montant est le bienvenu.",
     "Faire un don", "J'ai fait un don", "Faire un don"},
    {"Italian", "Per favore, fai clic sul pulsante \"Dona\", grazie.",
     "Grazie di cuore per la tua donazione.", "Informazioni", "Caro utente!",
     "Il nostro software è gratuito da molti anni e gode di una buona reputazione tra gli "
     "utenti. Ma siamo molto poveri e abbiamo bisogno del tuo aiuto. Per favore, aiutaci a "
     "superare le difficoltà.\n"
     "Grazie, amico mio, e buona fortuna!",
     "Nota: fai clic sul pulsante \"Dona\" per donare con PayPal o carta di credito. Qualsiasi "
     "importo va bene.",
     "Dona", "Ho donato", "Fai una donazione"},
    {"Portuguese", "Por favor, clique no botão \"Doar\", obrigado.",
     "Muito obrigado pelo seu donativo.", "Informação", "Caro utilizador!",
     "O nosso software é gratuito há muitos anos e tem boa reputação entre os utilizadores. "
     "Mas somos muito pobres e precisamos da sua ajuda. Por favor, ajude-nos a ultrapassar as "
     "dificuldades.\n"
     "Obrigado, meu amigo, e boa sorte!",
     "Nota: clique no botão \"Doar\" para doar por PayPal ou cartão de crédito. Qualquer "
     "valor serve.",
     "Doar", "Já doei", "Fazer um donativo"},
}};

// Bytes of UTF-8 multi-byte sequences fall outside 'A' to 'Z' whether char is signed or not, so
// they pass through unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Unequal lengths fail before any byte is folded; e.g. "english" and "ENGLISH" compare equal,
// "Englis" and "English" do not.
bool EqualAsciiFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Copies every built-in const char* into a std::string, kLanguageCount rows by kTextCount texts,
// so that Replace later has owned storage to overwrite.
DonateTexts::DonateTexts() {
  for (int r = 0; r < kLanguageCount; ++r) {
    for (int t = 0; t < kTextCount; ++t) m_rows[r][t] = kBuiltIn[r][t];
  }
}

// Linear search of the LanguageName column of the constant table; e.g. "german" gives 2, while
// "Chinese" gives 0, so a caller cannot tell an unknown name from English by the result.
int DonateTexts::Row(std::string_view language) {
  for (int r = 0; r < kLanguageCount; ++r) {
    if (EqualAsciiFolded(language, kBuiltIn[r][0])) return r;
  }
  return 0;
}

// Tries rows in table order and stops at the first built-in name that is a prefix of name; e.g.
// "French (Canada)" returns 6 and sets *row to 3. The size test keeps substr from yielding a
// shorter piece that could never match. row may be null when only the length is wanted, and on no
// match *row is left as it was.
size_t DonateTexts::MatchLanguageAtStart(std::string_view name, int* row) {
  for (int r = 0; r < kLanguageCount; ++r) {
    const std::string_view language = kBuiltIn[r][0];
    if (name.size() >= language.size() &&
        EqualAsciiFolded(name.substr(0, language.size()), language)) {
      if (row) *row = r;
      return language.size();
    }
  }
  return 0;
}

// Resolves the name on every call, so an unknown language silently reads row 0.
const std::string& DonateTexts::Text(std::string_view language, DonateText id) const {
  return Text(Row(language), id);
}

// at() throws std::out_of_range for a row outside 0 to 5 or an id outside 0 to 9 instead of
// reading past the table. The reference stays tied to this object's storage.
const std::string& DonateTexts::Text(int row, DonateText id) const {
  return m_rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(id));
}

// Takes the text by value and moves it into the cell; a reference returned by Text for that cell
// then refers to the new contents.
void DonateTexts::Replace(int row, DonateText id, std::string text) {
  m_rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(id)) = std::move(text);
}

}  // namespace pictavo
