// The texts of every language the game speaks.

#include "ui/language_table.h"

#include <algorithm>

namespace zv::ui {
namespace {

// Holds the game's texts in seven languages as constant tables and hands them out by language key.
// A caller takes a key such as "german" to languageTexts() for the full set, or to cardTexts() for
// the game-over words. Both scan their table for an exact match, but an unknown key gives nullptr
// from the first and the English row from the second. textFields() pairs field names with member
// pointers, so code can walk a set without naming its fields. The two tables and languageKeys()
// must agree on the spelling of the keys, so a new language goes into all three.
const LanguageTexts kLanguages[] = {
    {
        .key = "english",
        .infoText =
            "Players that collect the most green apples are rewarded daily!\n\nEnsure your "
            "internet data is on when playing in order to record your score.\n\nWinners are "
            "rewarded at the beginning of the next day by 12:00AM (GMT) and the leaderboard is "
            "reset for the new day.\n\nGood Luck!",
        .welcome = "Welcome",
        .next = "Next >>>",
        .tap = "(Tap to Continue)",
        .skip = "Skip >>",
        .tutorial0 = "Let me put you through a quick tutorial of how this works...",
        .tutorial1 = "Play Game",
        .tutorial2 = "Shoot and collect Cash Tokens",
        .tutorial3 = "Collect Apples",
        .tutorial4 = "Use Red Apples to Compete in Daily Tournaments and Win Money",
        .tutorial5 = "Players who collect the most green apples win money daily!",
        .tutorial5b = "(You can view Daily Stats on the Leaderboard)",
        .tutorial6 = "Once you reach payment threshold you can cash out via PayPal/Bank Account",
        .tutorial6b = "(Withdrawal is processed within 2-8 working days)",
        .tutorial7 = "Invite your friends and receive ca$h when they sign up",
        .tutorial7b =
            "(You get paid when somone logs in using facebook and puts your referral code)",
        .tutorial8 = "You Can Always Watch this Tutorial Again Any time you want",
        .tutorial9 = "Okay, I think that's all you need to know...",
        .tutorial9b = "Log In to begin",
        .invitePrefix = "Get ",
        .inviteSuffix = " cash tokens for every 2 friends you invite !!!",
        .invite2 = "1. Invites must sign up using facebook\n2. The more active your invites, the "
                   "more your invite reward (and vice-versa)",
        .invite3 = " more friends to get cash reward",
        .withdrawal1 = "Convert your cash tokens to real money",
        .withdrawal2 = "(Withdrawal is processed within 2-8 business days)",
        .withdrawal3 = "Enter your Paypal email",
        .withdrawal4 = "Payments will be made on the ",
        .play = "Play",
        .leaderboard = "Leaderboard",
        .exit = "Exit",
        .earn = "EARN MORE!",
        .bidText = "3 Winners selected at random from the top bidders",
        .bidText2 = "Bid More Apples for Higher Chance of Winning!",
        .surveyText = "Read and answer the survey questions carefully so you can get your cash "
                      "tokens reward.\nRushing through will get you disqualified.",
        .tips = {"Stay connected to receive free apples during gameplay",
                 "Invite your freinds and earn cash rewards",
                 "Stuck on a stage?, click on the 'skip' button at the top right",
                 "Feeling lucky? Take a spin at the wheel of fortune and Win Prizes!",
                 "Green Apples are more frequent as your stage increases"},
    },
    {
        .key = "french",
        .infoText = "Les joueurs qui récoltent le plus de pommes vertes sont récompensés chaque "
                    "jour !\n\nGardez vos données mobiles activées pendant que vous jouez pour "
                    "que votre score soit enregistré.\n\nLes gagnants sont récompensés au début "
                    "du jour suivant avant 12:00AM (GMT) et le classement repart à zéro pour la "
                    "nouvelle journée.\n\nBonne chance !",
        .welcome = "Bienvenue",
        .next = "Suivant >>>",
        .tap = "(Touchez pour continuer)",
        .skip = "Passer >>",
        .tutorial0 = "Laissez-moi vous montrer en quelques étapes comment tout cela marche...",
        .tutorial1 = "Jouez une partie",
        .tutorial2 = "Lancez et récoltez des jetons cash",
        .tutorial3 = "Récoltez des pommes",
        .tutorial4 = "Utilisez les pommes rouges pour participer aux tournois du jour et gagner "
                     "de l'argent",
        .tutorial5 = "Les joueurs qui récoltent le plus de pommes vertes gagnent de l'argent "
                     "chaque jour !",
        .tutorial5b = "(Les statistiques du jour sont dans le classement)",
        .tutorial6 = "Une fois le seuil de paiement atteint, retirez vos gains par PayPal ou sur "
                     "votre compte bancaire",
        .tutorial6b = "(Le retrait est traité sous 2 à 8 jours ouvrés)",
        .tutorial7 = "Invitez vos amis et recevez du ca$h quand ils s'inscrivent",
        .tutorial7b = "(Vous êtes payé quand quelqu'un se connecte avec Facebook et saisit votre "
                      "code de parrainage)",
        .tutorial8 = "Vous pouvez revoir ce tutoriel à tout moment",
        .tutorial9 = "Voilà, je crois que vous savez tout ce qu'il faut savoir...",
        .tutorial9b = "Connectez-vous pour commencer",
        .invitePrefix = "Obtenez ",
        .inviteSuffix = " cash pour 2 amis que vous invitez !!!",
        .invite2 = "1. Vos invités doivent s'inscrire avec Facebook\n2. Plus vos invités sont "
                   "actifs, plus votre récompense est élevée (et inversement)",
        .invite3 = " amis de plus pour obtenir une récompense en cash",
        .withdrawal1 = "Convertissez vos jetons cash en argent réel",
        .withdrawal2 = "(Le retrait est traité sous 2 à 8 jours ouvrables)",
        .withdrawal3 = "Saisissez votre adresse e-mail PayPal",
        .withdrawal4 = "Les paiements seront effectués le ",
        .play = "Jouer",
        .leaderboard = "Leaderboard",
        .exit = "sortir",
        .earn = "GAGNE PLUS!",
        .bidText = "3 gagnants tirés au sort parmi les meilleurs enchérisseurs",
        .bidText2 = "Misez plus de pommes pour augmenter vos chances de gagner !",
        .surveyText = "Lisez les questions du sondage et répondez-y avec soin pour recevoir vos "
                      "jetons cash.\nRépondre à la va-vite entraîne la disqualification.",
        .tips = {"Restez connecté pour recevoir des pommes gratuites pendant la partie",
                 "Invitez vos amis et gagnez des récompenses en cash",
                 "Bloqué à une étape ? Touchez le bouton « skip » en haut à droite",
                 "Vous vous sentez chanceux ? Faites tourner la roue de la fortune et gagnez des "
                 "prix !",
                 "Les pommes vertes sont plus fréquentes à mesure que vous avancez"},
    },
    {
        .key = "german",
        .infoText = "Die Spieler, die die meisten grünen Äpfel sammeln, werden täglich "
                    "belohnt!\n\nAchten Sie darauf, dass Ihre mobilen Daten beim Spielen "
                    "eingeschaltet sind, damit Ihr Punktestand gespeichert wird.\n\nDie Gewinner "
                    "werden zu Beginn des nächsten Tages bis 12:00AM (GMT) belohnt, und die "
                    "Bestenliste beginnt für den neuen Tag von vorn.\n\nViel Glück!",
        .welcome = "Willkommen",
        .next = "Weiter >>>",
        .tap = "(Tippen, um fortzufahren)",
        .skip = "Überspringen >>",
        .tutorial0 = "Ich zeige Ihnen kurz, wie hier alles funktioniert...",
        .tutorial1 = "Spiel starten",
        .tutorial2 = "Werfen und Cash-Token sammeln",
        .tutorial3 = "Äpfel sammeln",
        .tutorial4 = "Setzen Sie rote Äpfel ein, um an täglichen Turnieren teilzunehmen und Geld "
                     "zu gewinnen",
        .tutorial5 = "Wer die meisten grünen Äpfel sammelt, gewinnt täglich Geld!",
        .tutorial5b = "(Die Tagesstatistik finden Sie in der Bestenliste)",
        .tutorial6 = "Sobald Sie die Auszahlungsgrenze erreichen, können Sie per PayPal oder auf "
                     "Ihr Bankkonto auszahlen lassen",
        .tutorial6b = "(Auszahlungen werden innerhalb von 2-8 Werktagen bearbeitet)",
        .tutorial7 = "Laden Sie Ihre Freunde ein und erhalten Sie Ca$h, wenn sie sich anmelden",
        .tutorial7b = "(Sie werden bezahlt, wenn sich jemand mit Facebook anmeldet und Ihren "
                      "Empfehlungscode eingibt)",
        .tutorial8 = "Sie können sich dieses Tutorial jederzeit noch einmal ansehen",
        .tutorial9 = "So, ich glaube, das ist alles, was Sie wissen müssen...",
        .tutorial9b = "Melden Sie sich an, um zu beginnen",
        .invitePrefix = "Holen Sie sich ",
        .inviteSuffix = " Bargeld für jeweils 2 Freunde, die Sie einladen !!!",
        .invite2 = "1. Eingeladene müssen sich mit Facebook anmelden\n2. Je aktiver Ihre "
                   "Eingeladenen, desto höher Ihre Belohnung (und umgekehrt)",
        .invite3 = " weitere Freunde bis zur Cash-Belohnung",
        .withdrawal1 = "Wandeln Sie Ihre Cash-Token in echtes Geld um",
        .withdrawal2 = "(Auszahlungen werden innerhalb von 2-8 Werktagen bearbeitet)",
        .withdrawal3 = "Geben Sie Ihre PayPal-E-Mail-Adresse ein",
        .withdrawal4 = "Die Auszahlung erfolgt am ",
        .play = "Abspielen",
        .leaderboard = "Leaderboard",
        .exit = "Ausgang",
        .earn = "VERDIENEN SIE MEHR!",
        .bidText = "3 Gewinner werden zufällig unter den Höchstbietenden ausgelost",
        .bidText2 = "Bieten Sie mehr Äpfel für eine höhere Gewinnchance!",
        .surveyText = "Lesen und beantworten Sie die Fragen der Umfrage sorgfältig, damit Sie "
                      "Ihre Cash-Token-Belohnung erhalten.\nWer sich nur durchklickt, wird "
                      "disqualifiziert.",
        .tips = {"Bleiben Sie online, um während des Spiels kostenlose Äpfel zu erhalten",
                 "Laden Sie Ihre Freunde ein und verdienen Sie Cash-Belohnungen",
                 "Sie hängen bei einer Stufe fest? Tippen Sie oben rechts auf „skip“",
                 "Fühlen Sie sich vom Glück verfolgt? Drehen Sie am Glücksrad und gewinnen Sie "
                 "Preise!",
                 "Grüne Äpfel kommen häufiger, je höher Ihre Stufe ist"},
    },
    {
        .key = "spanish",
        .infoText = "¡Los jugadores que recogen más manzanas verdes reciben un premio cada "
                    "día!\n\nMantén los datos móviles activados mientras juegas para que se "
                    "registre tu puntuación.\n\nLos ganadores reciben su premio al comienzo del "
                    "día siguiente antes de las 12:00AM (GMT) y la clasificación se reinicia "
                    "para el nuevo día.\n\n¡Buena suerte!",
        .welcome = "Bienvenido",
        .next = "Siguiente >>>",
        .tap = "(Toca para continuar)",
        .skip = "Saltar >>",
        .tutorial0 = "Déjame enseñarte en un momento cómo funciona todo esto...",
        .tutorial1 = "Juega",
        .tutorial2 = "Lanza y recoge fichas de efectivo",
        .tutorial3 = "Recoge manzanas",
        .tutorial4 = "Usa las manzanas rojas para competir en torneos diarios y ganar dinero",
        .tutorial5 = "¡Los jugadores que recogen más manzanas verdes ganan dinero cada día!",
        .tutorial5b = "(Puedes ver las estadísticas del día en la clasificación)",
        .tutorial6 = "Cuando llegues al mínimo de pago, podrás retirar tu dinero por PayPal o a "
                     "tu cuenta bancaria",
        .tutorial6b = "(El retiro se procesa en un plazo de 2 a 8 días laborables)",
        .tutorial7 = "Invita a tus amigos y recibe dinero cuando se registren",
        .tutorial7b = "(Cobras cuando alguien inicia sesión con Facebook e introduce tu código "
                      "de invitación)",
        .tutorial8 = "Puedes volver a ver este tutorial cuando quieras",
        .tutorial9 = "Bueno, creo que eso es todo lo que necesitas saber...",
        .tutorial9b = "Inicia sesión para empezar",
        .invitePrefix = "¡Consigue ",
        .inviteSuffix = " efectivo por cada 2 amigos que invitas!",
        .invite2 = "1. Tus invitados deben registrarse con Facebook\n2. Cuanto más activos sean "
                   "tus invitados, mayor será tu recompensa (y viceversa)",
        .invite3 = " amigos más para conseguir la recompensa en efectivo",
        .withdrawal1 = "Convierte tus fichas de efectivo en dinero real",
        .withdrawal2 = "(El retiro se procesa en un plazo de 2 a 8 días hábiles)",
        .withdrawal3 = "Introduce tu correo de PayPal",
        .withdrawal4 = "Los pagos se realizarán el ",
        .play = "Tocar",
        .leaderboard = "Leaderboard",
        .exit = "Salida",
        .earn = "¡GANAR MAS!",
        .bidText = "3 ganadores elegidos al azar entre los mejores postores",
        .bidText2 = "¡Apuesta más manzanas para tener más posibilidades de ganar!",
        .surveyText = "Lee y responde con atención las preguntas de la encuesta para recibir tu "
                      "recompensa en fichas de efectivo.\nSi respondes a lo loco, quedarás "
                      "descalificado.",
        .tips = {"Mantente conectado para recibir manzanas gratis mientras juegas",
                 "Invita a tus amigos y gana recompensas en efectivo",
                 "¿Atascado en una fase? Pulsa el botón 'skip' arriba a la derecha",
                 "¿Te sientes con suerte? ¡Gira la rueda de la fortuna y gana premios!",
                 "Las manzanas verdes salen más a menudo cuanto más avanzas"},
    },
    {
        .key = "italian",
        .infoText = "I giocatori che raccolgono più mele verdi vengono premiati ogni "
                    "giorno!\n\nTieni attivi i dati mobili mentre giochi, così il tuo punteggio "
                    "viene registrato.\n\nI vincitori vengono premiati all'inizio del giorno "
                    "successivo entro le 12:00AM (GMT) e la classifica riparte da zero per il "
                    "nuovo giorno.\n\nBuona fortuna!",
        .welcome = "Benvenuto",
        .next = "Avanti >>>",
        .tap = "(Tocca per continuare)",
        .skip = "Salta >>",
        .tutorial0 = "Lascia che ti mostri in breve come funziona...",
        .tutorial1 = "Gioca",
        .tutorial2 = "Lancia e raccogli i gettoni cash",
        .tutorial3 = "Raccogli le mele",
        .tutorial4 = "Usa le mele rosse per sfidarti nei tornei giornalieri e vincere soldi",
        .tutorial5 = "Chi raccoglie più mele verdi vince soldi ogni giorno!",
        .tutorial5b = "(Le statistiche del giorno sono nella classifica)",
        .tutorial6 = "Raggiunta la soglia di pagamento puoi incassare tramite PayPal o conto "
                     "bancario",
        .tutorial6b = "(Il prelievo viene elaborato entro 2-8 giorni lavorativi)",
        .tutorial7 = "Invita i tuoi amici e ricevi contanti quando si iscrivono",
        .tutorial7b = "(Vieni pagato quando qualcuno accede con Facebook e inserisce il tuo "
                      "codice invito)",
        .tutorial8 = "Puoi rivedere questo tutorial quando vuoi",
        .tutorial9 = "Bene, credo che sia tutto quello che ti serve sapere...",
        .tutorial9b = "Accedi per iniziare",
        .invitePrefix = "Ottieni ",
        .inviteSuffix = " contanti per ogni 2 amici che inviti !!!",
        .invite2 = "1. Gli invitati devono iscriversi con Facebook\n2. Più sono attivi i tuoi "
                   "invitati, più alta è la tua ricompensa (e viceversa)",
        .invite3 = " amici in più per ottenere la ricompensa in contanti",
        .withdrawal1 = "Converti i tuoi gettoni cash in denaro vero",
        .withdrawal2 = "(Il prelievo viene elaborato entro 2-8 giorni lavorativi)",
        .withdrawal3 = "Inserisci la tua email PayPal",
        .withdrawal4 = "I pagamenti verranno effettuati il ",
        .play = "Giocare",
        .leaderboard = "Leaderboard",
        .exit = "Uscita",
        .earn = "GUADAGNA DI PIÙ!",
        .bidText = "3 vincitori estratti a sorte tra i migliori offerenti",
        .bidText2 = "Offri più mele per avere più possibilità di vincere!",
        .surveyText = "Leggi le domande del sondaggio e rispondi con attenzione per ricevere la "
                      "ricompensa in gettoni cash.\nChi risponde di fretta viene squalificato.",
        .tips = {"Resta connesso per ricevere mele gratis durante il gioco",
                 "Invita i tuoi amici e guadagna ricompense in contanti",
                 "Bloccato in un livello? Tocca il pulsante 'skip' in alto a destra",
                 "Ti senti fortunato? Gira la ruota della fortuna e vinci premi!",
                 "Le mele verdi sono più frequenti man mano che sali di livello"},
    },
    {
        .key = "portugese",
        .infoText = "Os jogadores que coletam mais maçãs verdes são recompensados todos os "
                    "dias!\n\nMantenha seus dados móveis ligados enquanto joga para que sua "
                    "pontuação seja registrada.\n\nOs vencedores são recompensados no início do "
                    "dia seguinte até 12:00AM (GMT) e o placar é zerado para o novo dia.\n\nBoa "
                    "sorte!",
        .welcome = "Bem-vindo",
        .next = "Próximo >>>",
        .tap = "(Toque para continuar)",
        .skip = "Pular >>",
        .tutorial0 = "Vou te mostrar rapidinho como tudo isso funciona...",
        .tutorial1 = "Jogue",
        .tutorial2 = "Atire e colete fichas de dinheiro",
        .tutorial3 = "Colete maçãs",
        .tutorial4 = "Use as maçãs vermelhas para competir em torneios diários e ganhar dinheiro",
        .tutorial5 = "Quem coleta mais maçãs verdes ganha dinheiro todos os dias!",
        .tutorial5b = "(Você pode ver as estatísticas do dia no placar)",
        .tutorial6 = "Ao atingir o valor mínimo de pagamento, você pode sacar via PayPal ou conta "
                     "bancária",
        .tutorial6b = "(O saque é processado em 2 a 8 dias úteis)",
        .tutorial7 = "Convide seus amigos e receba dinheiro quando eles se cadastrarem",
        .tutorial7b = "(Você recebe quando alguém entra com o Facebook e informa o seu código de "
                      "indicação)",
        .tutorial8 = "Você pode assistir a este tutorial de novo quando quiser",
        .tutorial9 = "Pronto, acho que é tudo o que você precisa saber...",
        .tutorial9b = "Entre para começar",
        .invitePrefix = "Ganhe ",
        .inviteSuffix = " em dinheiro para cada 2 amigos que você convidar !!!",
        .invite2 = "1. Os convidados precisam se cadastrar com o Facebook\n2. Quanto mais ativos "
                   "seus convidados, maior a sua recompensa (e vice-versa)",
        .invite3 = " amigos a mais para ganhar a recompensa em dinheiro",
        .withdrawal1 = "Converta suas fichas em dinheiro de verdade",
        .withdrawal2 = "(O saque é processado em 2 a 8 dias úteis)",
        .withdrawal3 = "Digite seu e-mail do PayPal",
        .withdrawal4 = "Os pagamentos serão feitos no dia ",
        .play = "Toque",
        .leaderboard = "Leaderboard",
        .exit = "Saída",
        .earn = "GANHAR MAIS!",
        .bidText = "3 vencedores sorteados entre os maiores lances",
        .bidText2 = "Aposte mais maçãs para ter mais chances de ganhar!",
        .surveyText = "Leia e responda com atenção às perguntas da pesquisa para receber sua "
                      "recompensa em fichas de dinheiro.\nQuem responder às pressas será "
                      "desclassificado.",
        .tips = {"Fique conectado para receber maçãs grátis durante o jogo",
                 "Convide seus amigos e ganhe recompensas em dinheiro",
                 "Travou em uma fase? Toque no botão 'skip' no canto superior direito",
                 "Está com sorte? Gire a roda da fortuna e ganhe prêmios!",
                 "As maçãs verdes aparecem mais conforme você avança de fase"},
    },
    {
        .key = "filipino",
        .infoText = "May gantimpala araw-araw ang mga manlalarong makakakolekta ng "
                    "pinakamaraming berdeng mansanas!\n\nSiguraduhing naka-on ang iyong "
                    "internet data habang naglalaro para maitala ang iyong iskor.\n\nAng mga "
                    "nanalo ay gagantimpalaan sa simula ng susunod na araw bago mag-12:00AM "
                    "(GMT) at magsisimula ulit ang leaderboard para sa bagong araw.\n\nGood "
                    "luck!",
        .welcome = "Maligayang pagdating",
        .next = "Susunod >>>",
        .tap = "(Pindutin para magpatuloy)",
        .skip = "Laktawan >>",
        .tutorial0 = "Ipapakita ko sa iyo nang mabilis kung paano ito gumagana...",
        .tutorial1 = "Maglaro",
        .tutorial2 = "Tumira at mangolekta ng Cash Tokens",
        .tutorial3 = "Mangolekta ng mga Mansanas",
        .tutorial4 = "Gamitin ang mga Pulang Mansanas para sumali sa mga Pang-araw-araw na "
                     "Torneo at Manalo ng Pera",
        .tutorial5 = "Nananalo ng pera araw-araw ang mga manlalarong may pinakamaraming berdeng "
                     "mansanas!",
        .tutorial5b = "(Makikita mo ang Daily Stats sa Leaderboard)",
        .tutorial6 = "Kapag naabot mo na ang payment threshold, puwede kang mag-cash out sa "
                     "PayPal o Bank Account",
        .tutorial6b = "(Napoproseso ang withdrawal sa loob ng 2-8 araw na may trabaho)",
        .tutorial7 = "Imbitahin ang iyong mga kaibigan at makatanggap ng ca$h kapag nag-sign up "
                     "sila",
        .tutorial7b = "(Mababayaran ka kapag may nag-log in gamit ang Facebook at inilagay ang "
                      "iyong referral code)",
        .tutorial8 = "Puwede mong panoorin ulit ang Tutorial na ito kahit kailan mo gusto",
        .tutorial9 = "Sige, sa tingin ko iyan na ang lahat ng kailangan mong malaman...",
        .tutorial9b = "Mag-log In para magsimula",
        .invitePrefix = "Kumuha ng ",
        .inviteSuffix = " cash para sa bawat 2 kaibigan na iniimbitahan mo !!!",
        .invite2 = "1. Kailangang mag-sign up gamit ang Facebook ang mga inimbitahan\n2. Kapag "
                   "mas aktibo ang iyong mga inimbitahan, mas malaki ang iyong gantimpala (at "
                   "kabaliktaran)",
        .invite3 = " pang kaibigan para makuha ang cash reward",
        .withdrawal1 = "I-convert ang iyong cash tokens sa totoong pera",
        .withdrawal2 = "(Napoproseso ang withdrawal sa loob ng 2-8 araw ng negosyo)",
        .withdrawal3 = "Ilagay ang iyong Paypal email",
        .withdrawal4 = "Ang mga bayad ay gagawin sa ",
        .play = "Maglaro",
        .leaderboard = "Leaderboard",
        .exit = "Exit",
        .earn = "KUMITA PA PA!",
        .bidText = "3 Nanalo ang pipiliin nang random mula sa mga may pinakamataas na bid",
        .bidText2 = "Mag-bid ng Mas Maraming Mansanas para sa Mas Mataas na Tsansang Manalo!",
        .surveyText = "Basahin at sagutin nang mabuti ang mga tanong sa survey para makuha mo "
                      "ang iyong gantimpalang cash tokens.\nMadidiskuwalipika ka kapag "
                      "minadali mo ito.",
        .tips = {"Manatiling konektado para makatanggap ng libreng mansanas habang naglalaro",
                 "Imbitahin ang iyong mga kaibigan at kumita ng cash rewards",
                 "Na-stuck sa isang stage? Pindutin ang 'skip' na button sa kanang itaas",
                 "Feeling lucky? Paikutin ang wheel of fortune at Manalo ng mga Premyo!",
                 "Mas madalas lumabas ang Berdeng Mansanas habang tumataas ang iyong stage"},
    },
};

} // namespace

// The entries are used through pointers to members: for a LanguageTexts t and an entry f,
// t.*f.member is the text. With the german row and the entry "next" that gives "Weiter >>>". One
// entry works on any row, so a walk can compare a text in one language with its counterpart in
// another. key and tips are not in the list: key names the row, and tips is an array of five whose
// type does not fit the member pointer. Code that needs the tips has to read them separately.
const std::array<TextField, 34>& textFields() {
  // 34 is the number of single-text fields in LanguageTexts, and it is repeated in the header, in
  // the return type and here. A new field of that kind needs a line here and a higher count in all
  // three places. A line too many does not compile, but a line too few does: the entries left over
  // get a null name and a null member pointer, and reading a text through that pointer is
  // undefined. Names are paired with members by hand, so a mismatched pair would compile too and
  // give the wrong text under a name.
  static const std::array<TextField, 34> fields = {{
      {"infoText", &LanguageTexts::infoText},
      {"welcome", &LanguageTexts::welcome},
      {"next", &LanguageTexts::next},
      {"tap", &LanguageTexts::tap},
      {"skip", &LanguageTexts::skip},
      {"tutorial0", &LanguageTexts::tutorial0},
      {"tutorial1", &LanguageTexts::tutorial1},
      {"tutorial2", &LanguageTexts::tutorial2},
      {"tutorial3", &LanguageTexts::tutorial3},
      {"tutorial4", &LanguageTexts::tutorial4},
      {"tutorial5", &LanguageTexts::tutorial5},
      {"tutorial5b", &LanguageTexts::tutorial5b},
      {"tutorial6", &LanguageTexts::tutorial6},
      {"tutorial6b", &LanguageTexts::tutorial6b},
      {"tutorial7", &LanguageTexts::tutorial7},
      {"tutorial7b", &LanguageTexts::tutorial7b},
      {"tutorial8", &LanguageTexts::tutorial8},
      {"tutorial9", &LanguageTexts::tutorial9},
      {"tutorial9b", &LanguageTexts::tutorial9b},
      {"invitePrefix", &LanguageTexts::invitePrefix},
      {"inviteSuffix", &LanguageTexts::inviteSuffix},
      {"invite2", &LanguageTexts::invite2},
      {"invite3", &LanguageTexts::invite3},
      {"withdrawal1", &LanguageTexts::withdrawal1},
      {"withdrawal2", &LanguageTexts::withdrawal2},
      {"withdrawal3", &LanguageTexts::withdrawal3},
      {"withdrawal4", &LanguageTexts::withdrawal4},
      {"play", &LanguageTexts::play},
      {"leaderboard", &LanguageTexts::leaderboard},
      {"exit", &LanguageTexts::exit},
      {"earn", &LanguageTexts::earn},
      {"bidText", &LanguageTexts::bidText},
      {"bidText2", &LanguageTexts::bidText2},
      {"surveyText", &LanguageTexts::surveyText},
  }};
  // The array is a function-local static, so the reference stays good until the program ends and
  // callers can loop over it without a copy. The order follows the struct, from infoText at index
  // 0 to surveyText at index 33. The invite text appears as two halves, invitePrefix at 19 and
  // inviteSuffix at 20, and each keeps its blank at the join: "Get " and " cash tokens for every 2
  // friends you invite !!!" around a reward of 500 start "Get 500 cash tokens". Trimming the
  // halves would run the number into the words.
  return fields;
}

// The order of the keys carries meaning, because a LabelTexts in the header holds its seven
// wordings by the same positions. "german" is at index 2, so entry 2 of a LabelTexts has to be the
// German wording. Swapping two keys here without swapping them in the label rows would pair a
// language with another one's labels. The lookups in this file compare the key stored in each row
// and do not use positions, so their tables need the same spellings but not the same order.
const std::array<std::string_view, 7>& languageKeys() {
  // These strings must match the key fields of both tables byte for byte, "portugese" included. If
  // the spelling changes in one place alone, languageTexts() returns nullptr and cardTexts()
  // answers in English for that language. The header says the keys are also stored and used to
  // name the flags, so a renamed key would no longer match those either. Eight strings in this
  // array of seven would not compile, while six would leave an empty view at the end, which finds
  // no row.
  static const std::array<std::string_view, 7> keys = {"english", "french",    "german",  "spanish",
                                                       "italian", "portugese", "filipino"};
  // The views point at string literals, which last as long as the program, so a view copied out of
  // the array stays valid as well as the reference itself. Each view covers a whole literal, so
  // its data() is followed by a terminator, which a string_view does not promise in general. As
  // the tables stand, looping over these keys and passing them to languageTexts() finds a row for
  // each of the seven.
  return keys;
}

// Gives a pointer into the constant table: nothing is copied, the caller must not free it, and it
// stays valid for the whole run. The result has to be checked before a field is read, since
// languageTexts("french")->play is "Jouer" but languageTexts("dutch") is nullptr. There is no
// fallback to English as in cardTexts(), which lets a caller tell an unknown language from a known
// one and decide for itself what to show.
const LanguageTexts* languageTexts(std::string_view key) {
  // The search stops at the first match, so a second row with the same key would not be reached.
  // The comparison turns l.key into a string_view, which reads up to the terminator, so a row
  // without a key would be undefined behaviour rather than a miss. Length and bytes both have to
  // agree: "German" and "german " do not find "german". std::end takes the size from the array
  // itself, so an added row is searched without changing a count here.
  auto it = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                         [&](const LanguageTexts& l) { return key == l.key; });
  // std::end is one past the last row and must not be dereferenced, so the miss is tested first;
  // &*it then turns the iterator into a plain pointer. Finding a row does not prove that it is
  // complete. The rows use designated initializers, which must follow the order of the struct, and
  // a field left out compiles and holds nullptr. Fewer than five tips leave null pointers at the
  // end in the same way. A new field of LanguageTexts therefore has to be filled in all seven
  // rows.
  return it == std::end(kLanguages) ? nullptr : &*it;
}

// The game-over card's words.
namespace {

// The columns are key, gameOver, newBest and best, matched by position and not by name as in
// kLanguages. All four have the same type, so two strings swapped within a row still compile and
// put the wrong words on the card, and a string left off the end becomes nullptr. The English row
// has to stay first because cardTexts() falls back to row 0. The other rows can stand in any
// order, since they are found by their key.
const CardTexts kCardTexts[] = {
    {"english", "GAME OVER", "NEW BEST!", "BEST"},
    {"french", "PARTIE TERMINÉE", "NOUVEAU RECORD !", "RECORD"},
    {"german", "SPIEL VORBEI", "NEUER REKORD!", "REKORD"},
    {"spanish", "FIN DEL JUEGO", "¡NUEVO RÉCORD!", "RÉCORD"},
    {"italian", "FINE PARTITA", "NUOVO RECORD!", "RECORD"},
    {"portugese", "FIM DE JOGO", "NOVO RECORDE!", "RECORDE"},
    {"filipino", "TAPOS ANG LARO", "BAGONG REKORD!", "REKORD"},
};

} // namespace

// Returns a reference, so there is a row to show for any key and callers need no null check.
// "italian" gives "FINE PARTITA", "NUOVO RECORD!" and "RECORD", while "dutch" gives "GAME OVER",
// "NEW BEST!" and "BEST". The fallback is silent: a caller that must know whether the language was
// found can compare the key in the result with the one it asked for. The row lives in a constant
// table, so the reference can be kept.
const CardTexts& cardTexts(std::string_view key) {
  // The same exact, case-sensitive search as in languageTexts(), but over a separate table.
  // Nothing ties the two tables together, so a language added only to kLanguages would be found
  // there while its game-over card still came out in English. Capturing key by reference is
  // enough, because find_if has finished with the lambda before this function returns.
  auto it = std::find_if(std::begin(kCardTexts), std::end(kCardTexts),
                         [&](const CardTexts& t) { return key == t.key; });
  // The end position is tested before *it because it is not a row. Both branches name existing
  // rows of the same const type, so the expression yields the row itself and the returned
  // reference stays valid. A branch that built a CardTexts in place would turn the result into a
  // temporary, and the reference would dangle on return. Row 0 is English only by its position in
  // the table.
  return it == std::end(kCardTexts) ? kCardTexts[0] : *it;
}

} // namespace zv::ui
