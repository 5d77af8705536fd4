// The scene's own labels in every language (titles, buttons, captions, input hints), and the
// look-up that moves a shown text from one language to another through both tables.

#include "ui/language_table.h"

#include "platform/engine/object.h"
#include "platform/engine/widgets.h"

#include <algorithm>
#include <iterator>

namespace zv::ui {
namespace {

// English, French, German, Spanish, Italian, Portuguese, Filipino: the order of languageKeys().
const LabelTexts kLabels[] = {
    {"SKIP", "PASSE", "WEITER", "SALTAR", "SALTA", "PULAR", "TALON"},
    {"SPEARS", "LANCES", "SPEERE", "LANZAS", "LANCE", "LANÇAS", "MGA SIBAT"},
    {"GAMES", "JEUX", "SPIELE", "JUEGOS", "GIOCHI", "JOGOS", "MGA LARO"},
    {"PRIVACY", "VIE PRIVÉE", "PRIVAT", "PRIVACIDAD", "PRIVACY", "PRIVADO", "PRIVACY"},
    {"TERMS", "TERMES", "AGB", "TÉRMINOS", "TERMINI", "TERMOS", "TUNTUNIN"},
    {"WHEEL", "ROUE", "GLÜCKSRAD", "RULETA", "RUOTA", "ROLETA", "GULONG"},
    {"RATE", "NOTER", "STERNE", "VOTAR", "VOTA", "AVALIE", "I-RATE"},
    {"SUPPORT", "AIDE", "HILFE", "AYUDA", "ASSISTENZA", "SUPORTE", "TULONG"},
    {"BACK", "RETOUR", "Zurück", "VOLVER", "TORNA", "VOLTAR", "BALIK"},
    {"FREE\nAPPLES", "POMMES\nGRATUITES", "GRATIS-\nÄPFEL", "MANZANAS\nGRATIS", "MELE\nGRATIS",
     "MAÇÃS\nGRÁTIS", "LIBRENG\nMANSANAS"},
    {"Guest", "Invité", "Gast", "Invitado", "Ospite", "Convidado", "Bisita"},
    {"ACCOUNT", "COMPTE", "KONTO", "CUENTA", "ACCOUNT", "CONTA", "ACCOUNT"},
    {"Cash Tokens:", "Jetons cash :", "Cash-Token:", "Efectivo:", "Gettoni cash:", "Dinheiro:",
     "Cash Token:"},
    {"RESTART", "REJOUER", "NEU STARTEN", "REINICIAR", "RICOMINCIA", "REINICIAR", "ULITIN"},
    {"MENU", "MENU", "MENÜ", "MENÚ", "MENU", "MENU", "MENU"},
    {"SHARE", "PUBLIER", "TEILEN", "ENVIAR", "INVIA", "ENVIAR", "IBAHAGI"},
    {"DAILY REWARD", "CADEAU DU JOUR", "TAGESBELOHNUNG", "PREMIO DIARIO", "PREMIO DI OGGI",
     "PRÊMIO DO DIA", "PREMYO NGAYON"},
    {"DAY 1", "JOUR 1", "TAG 1", "DÍA 1", "GIORNO 1", "DIA 1", "ARAW 1"},
    {"DAY 2", "JOUR 2", "TAG 2", "DÍA 2", "GIORNO 2", "DIA 2", "ARAW 2"},
    {"DAY 3", "JOUR 3", "TAG 3", "DÍA 3", "GIORNO 3", "DIA 3", "ARAW 3"},
    {"DAY 4", "JOUR 4", "TAG 4", "DÍA 4", "GIORNO 4", "DIA 4", "ARAW 4"},
    {"DAY 5", "JOUR 5", "TAG 5", "DÍA 5", "GIORNO 5", "DIA 5", "ARAW 5"},
    {"DAY 6", "JOUR 6", "TAG 6", "DÍA 6", "GIORNO 6", "DIA 6", "ARAW 6"},
    {"DAY 7", "JOUR 7", "TAG 7", "DÍA 7", "GIORNO 7", "DIA 7", "ARAW 7"},
    {"DAY 8", "JOUR 8", "TAG 8", "DÍA 8", "GIORNO 8", "DIA 8", "ARAW 8"},
    {"APPLES", "POMMES", "ÄPFEL", "MANZANAS", "MELE", "MAÇÃS", "MANSANAS"},
    {"CASH", "CASH", "BARGELD", "EFECTIVO", "CONTANTI", "DINHEIRO", "PERA"},
    {"CLAIM", "RÉCUPÉRER", "ABHOLEN", "RECLAMAR", "RISCUOTI", "RESGATAR", "KUNIN"},
    {"TAP TO THROW", "TOUCHEZ POUR LANCER", "TIPPEN ZUM WERFEN", "TOCA PARA LANZAR",
     "TOCCA PER LANCIARE", "TOQUE PARA LANÇAR", "PINDUTIN PARA IHAGIS"},
    {"CONTINUE?", "CONTINUER ?", "WEITERSPIELEN?", "¿CONTINUAR?", "CONTINUARE?", "CONTINUAR?",
     "ITULOY?"},
    {"WATCH VIDEO", "VOIR LA VIDÉO", "VIDEO ANSEHEN", "VER VÍDEO", "GUARDA IL VIDEO", "VER VÍDEO",
     "MANOOD NG VIDEO"},
    {"NO THANKS", "NON MERCI", "NEIN DANKE", "NO, GRACIAS", "NO GRAZIE", "NÃO, OBRIGADO",
     "HUWAG NA"},
    {"LEADERBOARD", "CLASSEMENT", "BESTENLISTE", "CLASIFICACIÓN", "CLASSIFICA", "CLASSIFICAÇÃO",
     "LEADERBOARD"},
    {"SWITCH", "CHANGER", "WECHSELN", "CAMBIAR", "CAMBIA", "TROCAR", "PALITAN"},
    {"FREE", "LIBRE", "FREI", "LIBRE", "DONO", "LIVRE", "LIBRE"},
    {"CLOSE", "FERMER", "SCHLIESSEN", "CERRAR", "CHIUDI", "FECHAR", "ISARA"},
    {"SWITCH LIST", "CHANGER DE LISTE", "LISTE WECHSELN", "CAMBIAR LISTA", "CAMBIA ELENCO",
     "TROCAR LISTA", "PALITAN ANG LISTA"},
    {"TOP EARNERS", "MEILLEURS GAINS", "TOP-VERDIENER", "MAYORES GANADORES", "CHI GUADAGNA DI PIÙ",
     "MAIORES GANHOS", "PINAKAMALAKING KITA"},
    {"TODAYS HIGHSCORES", "MEILLEURS SCORES DU JOUR", "HIGHSCORES VON HEUTE",
     "MEJORES PUNTUACIONES DE HOY", "PUNTEGGI MIGLIORI DI OGGI", "MELHORES PONTUAÇÕES DE HOJE",
     "PINAKAMATAAS NA ISKOR NGAYON"},
    {"TODAYS LEADERBOARD", "CLASSEMENT DU JOUR", "BESTENLISTE VON HEUTE", "CLASIFICACIÓN DE HOY",
     "CLASSIFICA DI OGGI", "CLASSIFICAÇÃO DE HOJE", "LEADERBOARD NGAYON"},
    {"YESTERDAYS WINNERS", "GAGNANTS D'HIER", "GEWINNER VON GESTERN", "GANADORES DE AYER",
     "VINCITORI DI IERI", "VENCEDORES DE ONTEM", "MGA NANALO KAHAPON"},
    {"TOP HIGHSCORES", "MEILLEURS SCORES", "BESTE HIGHSCORES", "MEJORES PUNTUACIONES",
     "PUNTEGGI MIGLIORI", "MELHORES PONTUAÇÕES", "PINAKAMATAAS NA ISKOR"},
    {"INFO", "INFOS", "INFORMATIONEN", "INFORMACIÓN", "INFORMAZIONI", "INFORMAÇÕES", "IMPORMASYON"},
    {"LEADERBOARD GUIDE", "GUIDE DU CLASSEMENT", "BESTENLISTEN-HILFE", "GUÍA DE LA TABLA",
     "GUIDA ALLA CLASSIFICA", "GUIA DA CLASSIFICAÇÃO", "GABAY SA RANGGO"},
    {"TIER 1", "NIVEAU 1", "STUFE 1", "NIVEL 1", "LIVELLO 1", "NÍVEL 1", "ANTAS 1"},
    {"TIER 2", "NIVEAU 2", "STUFE 2", "NIVEL 2", "LIVELLO 2", "NÍVEL 2", "ANTAS 2"},
    {"TIER 3", "NIVEAU 3", "STUFE 3", "NIVEL 3", "LIVELLO 3", "NÍVEL 3", "ANTAS 3"},
    {"MARKET", "BOUTIQUE", "LADEN", "TIENDA", "NEGOZIO", "LOJA", "TINDAHAN"},
    {"FREE SPEAR", "LANCE GRATUITE", "GRATIS-SPEER", "LANZA GRATIS", "LANCIA GRATIS",
     "LANÇA GRÁTIS", "LIBRENG SIBAT"},
    {"WHEEL OF FORTUNE", "ROUE DE LA FORTUNE", "DAS GLÜCKSRAD", "RULETA DE LA FORTUNA",
     "RUOTA DELLA FORTUNA", "ROLETA DA SORTE", "GULONG NG KAPALARAN"},
    {"SPIN", "TOURNER", "DREHEN", "GIRAR", "GIRA", "RODAR", "PAIKUTIN"},
    {"FREE SPIN", "TOUR GRATUIT", "GRATIS-DREHUNG", "GIRO GRATIS", "GIRO GRATIS", "GIRO GRÁTIS",
     "LIBRENG IKOT"},
    {"You have a free spin today!", "Vous avez un tour gratuit aujourd'hui !",
     "Du hast heute eine Gratis-Drehung!", "¡Hoy tienes un giro gratis!",
     "Oggi hai un giro gratis!", "Você tem um giro grátis hoje!", "May libreng ikot ka ngayon!"},
    {"SPIN NOW", "TOURNER MAINTENANT", "JETZT DREHEN", "GIRAR AHORA", "GIRA ORA", "RODAR AGORA",
     "IKUTIN NA"},
    {"LATER", "PLUS TARD", "SPÄTER", "MÁS TARDE", "PIÙ TARDI", "DEPOIS", "MAMAYA"},
    {"SKIP STAGE", "PASSER LE NIVEAU", "STUFE ÜBERSPRINGEN", "SALTAR NIVEL", "SALTA LIVELLO",
     "PULAR FASE", "LAKTAW NG YUGTO"},
    {"100 APPLES", "100 POMMES", "100 ÄPFEL", "100 MANZANAS", "100 MELE", "100 MAÇÃS",
     "100 MANSANAS"},
    {"CASH OUT", "RETIRER", "AUSZAHLEN", "RETIRAR", "PRELEVA", "SACAR", "I-CASH OUT"},
    {"HISTORY", "HISTORIQUE", "VERLAUF", "HISTORIAL", "CRONOLOGIA", "HISTÓRICO", "KASAYSAYAN"},
    {"PayPal e-mail", "E-mail PayPal", "PayPal-E-Mail", "Correo de PayPal", "E-mail PayPal",
     "E-mail do PayPal", "E-mail sa PayPal"},
    {"LIST", "LISTE", "LISTE", "LISTA", "ELENCO", "LISTA", "LISTAHAN"},
    {"JOIN TOURNAMENT", "REJOINDRE LE TOURNOI", "TURNIER BEITRETEN", "UNIRSE AL TORNEO",
     "PARTECIPA AL TORNEO", "ENTRAR NO TORNEIO", "SUMALI SA PALIGSAHAN"},
    {"BID", "ENCHÈRE", "GEBOT", "PUJA", "OFFERTA", "LANCE", "TAYA"},
    {"WINNERS", "GAGNANTS", "GEWINNER", "GANADORES", "VINCITORI", "VENCEDORES", "MGA NANALO"},
    {"INVITE FRIENDS", "INVITER DES AMIS", "FREUNDE EINLADEN", "INVITAR AMIGOS", "INVITA AMICI",
     "CONVIDAR AMIGOS", "MAG-IMBITA NG KAIBIGAN"},
    {"REFERRAL CODE", "CODE DE PARRAINAGE", "EMPFEHLUNGSCODE", "CÓDIGO DE REFERIDO",
     "CODICE INVITO", "CÓDIGO DE INDICAÇÃO", "REFERRAL CODE"},
    {"Referral code", "Code de parrainage", "Empfehlungscode", "Código de referido",
     "Codice invito", "Código de indicação", "Referral code"},
    {"CONFIRM", "VALIDER", "EINLÖSEN", "CONFIRMAR", "CONFERMA", "CONFIRMAR", "KUMPIRMAHIN"},
    {"RATE US", "NOTEZ-NOUS", "BEWERTE UNS", "VALÓRANOS", "VALUTACI", "AVALIE-NOS", "I-RATE KAMI"},
    {"Enjoying Zolvane? Rate us in the store and get 300 Apples!",
     "Vous aimez Zolvane ? Notez-nous dans la boutique et recevez 300 pommes !",
     "Gefällt dir Zolvane? Bewerte uns im Store und erhalte 300 Äpfel!",
     "¿Te gusta Zolvane? Valóranos en la tienda y consigue 300 manzanas.",
     "Ti piace Zolvane? Valutaci nello store e ricevi 300 mele!",
     "Curtindo o Zolvane? Avalie-nos na loja e ganhe 300 maçãs!",
     "Nag-eenjoy sa Zolvane? I-rate kami sa store at makakuha ng 300 mansanas!"},
    {"Having fun? Give Zolvane a rating in the store and get 300 Apples!",
     "Vous vous amusez ? Donnez une note à Zolvane dans la boutique et recevez 300 pommes !",
     "Hast du Spaß? Bewerte Zolvane im Store und erhalte 300 Äpfel!",
     "¿Te diviertes? Valora Zolvane en la tienda y consigue 300 manzanas.",
     "Ti stai divertendo? Valuta Zolvane nello store e ricevi 300 mele!",
     "Está se divertindo? Avalie o Zolvane na loja e ganhe 300 maçãs!",
     "Masaya ka ba? I-rate ang Zolvane sa store at makakuha ng 300 mansanas!"},
    {"Tell your friends about Zolvane and get 300 Apples!",
     "Parlez de Zolvane à vos amis et recevez 300 pommes !",
     "Erzähl deinen Freunden von Zolvane und erhalte 300 Äpfel!",
     "Háblales de Zolvane a tus amigos y consigue 300 manzanas.",
     "Parla di Zolvane ai tuoi amici e ricevi 300 mele!",
     "Conte aos seus amigos sobre o Zolvane e ganhe 300 maçãs!",
     "Ikuwento ang Zolvane sa mga kaibigan mo at makakuha ng 300 mansanas!"},
    {"SHARE YOUR PLACE", "VOTRE PLACE", "TEILE DEINEN PLATZ", "COMPARTE TU PUESTO",
     "CONDIVIDI POSTO", "SUA POSIÇÃO", "IYONG PUWESTO"},
    {"Share a picture of your leaderboard position with your friends?",
     "Partager une image de votre place au classement avec vos amis ?",
     "Ein Bild deines Platzes in der Bestenliste mit Freunden teilen?",
     "¿Compartir una imagen de tu puesto en la clasificación con tus amigos?",
     "Condividere un'immagine della tua posizione in classifica con gli amici?",
     "Compartilhar uma imagem da sua posição na classificação com seus amigos?",
     "Ibahagi sa mga kaibigan ang larawan ng puwesto mo sa leaderboard?"},
    {"SURVEY", "SONDAGE", "UMFRAGE", "ENCUESTA", "SONDAGGIO", "PESQUISA", "SARBEY"},
    {"AWARD", "RÉCOMPENSE", "BELOHNUNG", "PREMIO", "PREMIO", "PRÊMIO", "GANTIMPALA"},
    {"COLLECT", "ENCAISSER", "EINSAMMELN", "RECOGER", "RACCOGLI", "COLETAR", "KOLEKTAHIN"},
    {"GREEN APPLES", "POMMES VERTES", "GRÜNE ÄPFEL", "MANZANAS VERDES", "MELE VERDI",
     "MAÇÃS VERDES", "GREEN APPLES"},
    {"CASH TOKENS", "JETONS CASH", "CASH-TOKEN", "FICHAS DE EFECTIVO", "GETTONI CASH",
     "FICHAS DE DINHEIRO", "MGA CASH TOKEN"},
    {"SIGN IN", "CONNEXION", "ANMELDEN", "INICIAR SESIÓN", "ACCEDI", "ENTRAR", "MAG-SIGN IN"},
    {"Log Into Your Account", "Connectez-vous à votre compte", "Melde dich bei deinem Konto an",
     "Inicia sesión en tu cuenta", "Accedi al tuo account", "Entre na sua conta",
     "Mag-log in sa iyong account"},
    {"LOG IN", "SE CONNECTER", "EINLOGGEN", "ENTRAR", "LOGIN", "FAZER LOGIN", "MAG-LOG IN"},
    {"E-mail", "E-mail", "E-Mail", "Correo electrónico", "E-mail", "E-mail", "E-mail"},
    {"Password", "Mot de passe", "Passwort", "Contraseña", "Password", "Senha", "Password"},
    {"SIGN UP", "S'INSCRIRE", "REGISTRIEREN", "REGISTRARSE", "REGISTRATI", "CADASTRAR",
     "MAG-SIGN UP"},
    {"CREATE ACCOUNT", "CRÉER UN COMPTE", "KONTO ERSTELLEN", "CREAR CUENTA", "CREA ACCOUNT",
     "CRIAR CONTA", "GUMAWA NG ACCOUNT"},
    {"Player name", "Nom du joueur", "Spielername", "Nombre del jugador", "Nome giocatore",
     "Nome do jogador", "Pangalan ng manlalaro"},
    {"Password (8 or more)", "Mot de passe (8 ou plus)", "Passwort (mind. 8)",
     "Contraseña (8 o más)", "Password (almeno 8)", "Senha (8 ou mais)", "Password (8 o higit pa)"},
    {"CHOOSE AN ACCOUNT", "CHOISISSEZ UN COMPTE", "KONTO WÄHLEN", "ELIGE UNA CUENTA",
     "SCEGLI UN ACCOUNT", "ESCOLHA UMA CONTA", "PUMILI NG ACCOUNT"},
    {"Display name", "Nom affiché", "Anzeigename", "Nombre visible", "Nome visualizzato",
     "Nome de exibição", "Pangalang ipapakita"},
    {"Picture address (optional)", "Image (facultatif)", "Bildadresse (optional)",
     "Imagen (opcional)", "Immagine (facoltativo)", "Imagem (opcional)", "Larawan (opsyonal)"},
    {"PROFILE", "PROFIL", "PROFIL", "PERFIL", "PROFILO", "PERFIL", "PROPAYL"},
    {"NOTIFICATIONS", "NOTIFICATIONS", "MITTEILUNGEN", "NOTIFICACIONES", "NOTIFICHE",
     "NOTIFICAÇÕES", "MGA ABISO"},
    {"VERIFY", "VÉRIFIER", "BESTÄTIGEN", "VERIFICAR", "VERIFICA", "VERIFICAR", "I-VERIFY"},
    {"SIGN OUT", "SE DÉCONNECTER", "ABMELDEN", "CERRAR SESIÓN", "ESCI", "SAIR", "MAG-SIGN OUT"},
    {"VERIFY YOUR E-MAIL", "VÉRIFICATION", "BESTÄTIGUNG", "VERIFICA TU CORREO", "VERIFICA E-MAIL",
     "VERIFIQUE SEU E-MAIL", "PAG-VERIFY"},
    {"RESEND", "RENVOYER", "ERNEUT SENDEN", "REENVIAR", "INVIA DI NUOVO", "REENVIAR",
     "IPADALA MULI"},
    {"SIGNED IN ELSEWHERE", "CONNECTÉ AILLEURS", "ANDERSWO AKTIV", "SESIÓN CERRADA",
     "ACCESSO ALTROVE", "SESSÃO ENCERRADA", "SA IBANG DEVICE"},
    {"YOUR DATA", "VOS DONNÉES", "DEINE DATEN", "TUS DATOS", "I TUOI DATI", "SEUS DADOS",
     "IYONG DATOS"},
    {"YES", "OUI", "JA", "SÍ", "SÌ", "SIM", "OO"},
    {"NO", "NON", "NEIN", "NO", "NO", "NÃO", "HINDI"},
    {"A NEW VERSION IS OUT", "NOUVELLE VERSION", "EINE NEUE VERSION IST DA",
     "HAY UNA NUEVA VERSIÓN", "NUOVA VERSIONE", "NOVA VERSÃO", "MAY BAGONG BERSYON NA"},
    {"UPDATE", "METTRE À JOUR", "AKTUALISIEREN", "ACTUALIZAR", "AGGIORNA", "ATUALIZAR", "I-UPDATE"},
    {"Language", "Langue", "Sprache", "Idioma", "Lingua", "Idioma", "Wika"},
    {"Loading...", "Chargement...", "Wird geladen...", "Cargando...", "Caricamento...",
     "Carregando...", "Naglo-load..."},
    {"Please wait...", "Veuillez patienter...", "Bitte warten...", "Espera, por favor...",
     "Attendere prego...", "Aguarde...", "Sandali lang..."},
    {"GO ON", "CONTINUER", "LOS GEHT'S", "SEGUIR", "AVANTI", "SEGUIR EM FRENTE", "TULOY"},
    {"START", "COMMENCER", "STARTEN", "EMPEZAR", "INIZIA", "COMEÇAR", "SIMULAN"},
    {"OFFER WALL", "MUR D'OFFRES", "ANGEBOTSWAND", "MURO DE OFERTAS", "BACHECA OFFERTE",
     "MURAL DE OFERTAS", "OFFER WALL"},
    {"Paid surveys are available!\nAnswer one to earn cash tokens.",
     "Des sondages payés sont là !\nRépondez-y pour des jetons cash.",
     "Bezahlte Umfragen sind da!\nAntworte für Cash-Token.",
     "¡Hay encuestas pagadas!\nResponde una y gana efectivo.",
     "Sondaggi pagati disponibili!\nRispondi e guadagna gettoni.",
     "Pesquisas pagas disponíveis!\nResponda e ganhe dinheiro.",
     "May bayad na mga survey!\nSumagot at kumita ng cash token."},
};

// Turns a language key into its position in languageKeys(), which is also the column of kLabels
// and of the arrays built in translated(). The match is exact. An unknown key gives the size of
// the list, one past the last column: with seven keys a miss gives 7. Callers must compare the
// result with that size before indexing by it.
std::size_t column(std::string_view key) {
  // Bound once so that begin() and end() belong to one container, which they would not if
  // languageKeys() returned a new one at each call.
  const auto& keys = languageKeys();
  // find returns end() on a miss, so the subtraction then gives the full size. It is never
  // negative, so the cast to an unsigned type loses nothing.
  return std::size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

} // namespace

// A view of kLabels, with no copy made. The table has static storage, so the span stays valid for
// the whole run. Row order shows through it and matters to translated(), where the first matching
// row wins.
std::span<const LabelTexts> labelTexts() {
  return kLabels;
}

// Finds text in the from language or in English and returns the same entry's wording in the to
// language. Labels are searched first, then the fields of the language tables. From French to
// Spanish, "PASSE" matches column 1 of the first row and gives "SALTAR"; "SKIP" gives the same
// through column 0. Only whole texts match, case included: "REFERRAL CODE" and "Referral code"
// need a row each, and "DAY 12" would not match the row of "DAY 1". What matches nothing comes
// back unchanged.
std::string translated(std::string_view text, std::string_view from, std::string_view to) {
  // May lie past the last column for an unknown key; that is allowed, and then only the English
  // wording is compared.
  const std::size_t f = column(from);
  const std::size_t t = column(to);
  // Column 0 must stay English in kLabels and in languageKeys(), since the fallback below reads it
  // without looking up a key.
  const std::size_t english = 0;
  // Checked before the searches, because t indexes both a label row and the texts array further
  // down. An unknown target language leaves the text as it is, so a caller can assign the result
  // without testing for failure.
  if (t >= languageKeys().size()) {
    return std::string(text);
  }
  // A label not yet moved out of the scene's English is found by its English wording.
  auto shows = [&](const char* const* texts) {
    // The size test must stand in front of texts[f], which would otherwise read past the row for
    // an unknown from. Comparing just one column and English keeps apart words that mean different
    // things in different languages: "LANCE" is SPEARS in Italian but BID in Portuguese, so its
    // English result depends on from. The string_view on the left makes this a comparison of
    // characters, not of pointers.
    return (f < languageKeys().size() && text == texts[f]) || text == texts[english];
  };
  // Labels go before the tables, so a wording found in both takes its translation from here. Among
  // the labels the earliest match wins: a new row that repeats an earlier row's wording in some
  // language would not be reached from that language through that wording.
  for (const LabelTexts& l : kLabels) {
    if (shows(l.data())) {
      return l[t];
    }
  }
  // One pointer per language, in column order. The length 7 here and for texts below has to cover
  // languageKeys().size(), as the loops run to that size; another language needs both arrays
  // longer and a further column in each label row.
  const LanguageTexts* table[7];
  for (std::size_t i = 0; i < languageKeys().size(); ++i) {
    // Fetched once ahead of the field loop instead of again for each field. Each key in
    // languageKeys() must have its table, because each pointer is followed below.
    table[i] = languageTexts(languageKeys()[i]);
  }
  // Reached only when no label matched. A member of LanguageTexts has to be listed in textFields()
  // to be found here; one that is not listed keeps its old wording on screen until its owner sets
  // it again.
  for (const TextField& field : textFields()) {
    const char* texts[7];
    for (std::size_t i = 0; i < languageKeys().size(); ++i) {
      // field.member is a pointer to a member, so ->* reads the same field from each language's
      // table. That lines the wordings up by column like a label row, and shows() can then test
      // both kinds of entry. The array is filled completely before the test, as f and t may be any
      // of its columns.
      texts[i] = table[i]->*field.member;
    }
    if (shows(texts)) {
      return texts[t];
    }
  }
  // Numbers, names and other texts that neither source holds end up here, which lets
  // translateLabels pass on the texts it meets without sorting them first.
  return std::string(text);
}

// Moves the texts under top from one language to the other in place. from has to be the language
// they show now, which is why selectCurrency saves the old key before it sets the new one. With a
// wrong from, only wordings shared with that language and those still in English would be found.
// With from equal to to, leftover English labels are still brought into that language.
void translateLabels(GameObject& top, std::string_view from, std::string_view to) {
  // The lambda edits the objects on the spot and adds or removes none, so the tree keeps its shape
  // during the walk. One object may carry both a Text and an InputField, hence two separate tests
  // and no else.
  top.visit([&](GameObject& o) {
    if (auto* text = o.get<Text>()) {
      // translated() reads the old text through a view and returns a new string, so the old
      // characters are replaced only once the search is over.
      text->text = translated(text->text, from, to);
    }
    if (auto* field = o.get<InputField>()) {
      // The placeholder is a label with rows in kLabels: from French to German, "Nom du joueur"
      // becomes "Spielername". This branch changes no other member of the field.
      field->placeholder = translated(field->placeholder, from, to);
    }
  });
}

} // namespace zv::ui
