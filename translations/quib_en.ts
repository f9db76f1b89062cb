<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CommandLine</name>
    <message>
        <source>使い方: %1 [オプション]
ＡからＺまでを何秒で打てるかを計るゲームです。
ランキングと設定と履歴は、起動したフォルダーの Quib.dat、Quib.INI、Quib.db に保存します。

  -h, --help     この説明を表示して終了します
  --version      バージョンを表示して終了します

Qt のオプション（-platform など）も使えます。
</source>
        <translation>Usage: %1 [option]
A game that times how fast you type the letters A to Z.
The ranking, the settings and the run history are kept in the directory it is
started from, in Quib.dat, Quib.INI and Quib.db.

  -h, --help     show this help and exit
  --version      show the version and exit

Qt&apos;s own options (-platform and the like) are accepted too.
</translation>
    </message>
    <message>
        <source>%1: 不明な引数です: %2
使い方は「%1 --help」で表示します。
</source>
        <translation>%1: unknown argument: %2
Try &quot;%1 --help&quot; for the usage.
</translation>
    </message>
</context>
<context>
    <name>DataFile</name>
    <message>
        <source>記録が %1 件を超えています。</source>
        <translation>More than %1 records.</translation>
    </message>
    <message>
        <source>ファイルの終わりに不完全な記録があります（%1 バイト）。</source>
        <translation>The file ends in an incomplete record (%1 bytes).</translation>
    </message>
</context>
<context>
    <name>ExitBound</name>
    <message>
        <source>終了の処理が%1秒で終わらないため、待たずに終了します。</source>
        <translation>The exit has not ended within %1 s: the game ends without waiting.</translation>
    </message>
    <message>
        <source>保存がディスクに届いたことを確かめられなかったファイル：</source>
        <translation>Files whose saves could not be confirmed on disk:</translation>
    </message>
</context>
<context>
    <name>GameSide</name>
    <message>
        <source>ゲームの実行ファイルの場所がわかりません。</source>
        <translation>The game&apos;s executable cannot be found.</translation>
    </message>
    <message>
        <source>%1 は別のビルドのものです（%2。このゲームは %3）。</source>
        <translation>%1 belongs to another build (%2; this game is %3).</translation>
    </message>
    <message>
        <source>%1 は通常のファイルではありません。</source>
        <translation>%1 is not a regular file.</translation>
    </message>
    <message>
        <source>%1 はほかのユーザー（%2）のものです。</source>
        <translation>%1 belongs to another user (%2).</translation>
    </message>
    <message>
        <source>%1 はほかのユーザーも書き換えられます。</source>
        <translation>Other users can write to %1.</translation>
    </message>
    <message>
        <source>%1 は、あなたか root しか書き換えられない場所にないため、読み込みません。</source>
        <translation>%1 is not loaded: it is not in a place that only you or root can change.</translation>
    </message>
</context>
<context>
    <name>GraphModel</name>
    <message>
        <source>一番遅いラップ</source>
        <translation>Slowest lap</translation>
    </message>
    <message>
        <source>平均のラップ</source>
        <translation>Average lap</translation>
    </message>
    <message>
        <source>キーごとのラップタイム比較</source>
        <translation>Lap per key</translation>
    </message>
    <message>
        <source>トータルタイムの推移(5秒固定)</source>
        <translation>Total time (5 s scale)</translation>
    </message>
    <message>
        <source>トータルタイム</source>
        <translation>Total time</translation>
    </message>
    <message>
        <source>トータルタイムの半分</source>
        <translation>Half the total time</translation>
    </message>
    <message>
        <source>トータルタイムの推移</source>
        <translation>Total time</translation>
    </message>
    <message>
        <source>%1位</source>
        <translation>#%1</translation>
    </message>
    <message>
        <source>%1秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1回</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1打</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1キー：%2秒</source>
        <translation>%1 key: %2 s</translation>
    </message>
</context>
<context>
    <name>HistorySession</name>
    <message>
        <source>このファイルを別の名前で残して、新しい履歴を始めますか？
「いいえ」なら、ファイルはそのままで、今回は履歴なしで続けます。</source>
        <translation>Keep this file under another name and start a new history?
With &quot;No&quot; the file stays as it is and this game goes on without a history.</translation>
    </message>
    <message>
        <source>%1 件の記録は、履歴に残らないおそれがあります。</source>
        <translation>Runs that may not be kept in the history: %1.</translation>
    </message>
    <message>
        <source>この履歴ファイルへの書き込みが終わらないため、待たずに終了します。</source>
        <translation>Writing to this history file does not end, so the game quits without waiting.</translation>
    </message>
</context>
<context>
    <name>InputMethodHint</name>
    <message>
        <source>この環境のインプットメソッド（%1）は Qt 6 のアプリに日本語を渡せません。
日本語で入力するには、fcitx5 と fcitx5-frontend-qt6、または ibus を入れてください。</source>
        <translation>This desktop&apos;s input method (%1) cannot pass Japanese to Qt 6 programs.
To type Japanese, install fcitx5 with fcitx5-frontend-qt6, or ibus.</translation>
    </message>
</context>
<context>
    <name>ProgressModel</name>
    <message>
        <source>yyyy/MM/dd</source>
        <comment>date format of the time chart&apos;s ends</comment>
        <translation>d MMM yyyy</translation>
    </message>
</context>
<context>
    <name>Ranking</name>
    <message>
        <source>%1位です。名前を入力して下さい。(全角８文字まで)</source>
        <translation>Rank %1! Enter your name (up to 8 full-width or 16 half-width characters).</translation>
    </message>
    <message>
        <source>ランクイン</source>
        <translation>Ranked</translation>
    </message>
    <message>
        <source>名前を入力しましょうよ。</source>
        <translation>Please enter a name.</translation>
    </message>
    <message>
        <source>直前タイムの名前は変更できません。</source>
        <translation>The last run&apos;s name cannot be changed.</translation>
    </message>
    <message>
        <source>名前の変更(%1)</source>
        <translation>Rename (%1)</translation>
    </message>
    <message>
        <source>変更する名前を入力して下さい。(全角８文字まで)</source>
        <translation>Enter the new name (up to 8 full-width or 16 half-width characters).</translation>
    </message>
    <message>
        <source>未入力は、止めましょうよ。^^;</source>
        <translation>An empty name won&apos;t do. ^^;</translation>
    </message>
    <message>
        <source>直前</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>%1位</source>
        <translation>#%1</translation>
    </message>
    <message>
        <source>名前の%1は記録に残せない文字です。
別の文字で入力して下さい。</source>
        <translation>A name cannot keep %1.
Please enter it with other characters.</translation>
    </message>
    <message>
        <source>「%1」(U+%2)</source>
        <comment>one character a name cannot keep</comment>
        <translation>“%1” (U+%2)</translation>
    </message>
    <message>
        <source>、</source>
        <comment>between the characters a name cannot keep</comment>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>RecordFile</name>
    <message>
        <source>ファイルの長さ %1 バイトが、記録の長さ %2 バイトの倍数ではありません。</source>
        <translation>The file is %1 bytes long, not a multiple of the record length of %2 bytes.</translation>
    </message>
    <message>
        <source>%1位 </source>
        <translation>%1.  </translation>
    </message>
    <message>
        <source>記録ファイルではありません。</source>
        <translation>Not a record file.</translation>
    </message>
</context>
<context>
    <name>RunList</name>
    <message>
        <source>そのランが記録されたときに入った順位です。
その後のランで、今のランキングでは下がったり外れたりしていることがあります。</source>
        <translation>The rank this run took when it was played.
Later runs may have moved it down or out of the ranking since.</translation>
    </message>
    <message>
        <source>%1位</source>
        <translation>#%1</translation>
    </message>
    <message>
        <source>日付時間</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>タイム</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>ミス</source>
        <translation>Misses</translation>
    </message>
    <message>
        <source>順位</source>
        <translation>Rank</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
</context>
<context>
    <name>TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About Quib</translation>
    </message>
    <message>
        <source>～ＡからＺまで、何秒で打てますか？～</source>
        <translation>～ How fast can you type A to Z? ～</translation>
    </message>
    <message>
        <source>ホームページでランキングを行っています。是非、エントリーして下さい。</source>
        <translation>The home page keeps a ranking. Come and enter your best time!</translation>
    </message>
    <message>
        <source>ホームページへひとっ飛び</source>
        <translation>Off to the home page</translation>
    </message>
    <message>
        <source>ランキングにエントリーしましょう。</source>
        <translation>Enter the ranking!</translation>
    </message>
    <message>
        <source>Quibのアイコン</source>
        <translation>Quib icon</translation>
    </message>
    <message>
        <source>オンラインランキング</source>
        <translation>Online ranking</translation>
    </message>
    <message>
        <source>オンラインランキングに登録</source>
        <translation>Enter the online ranking</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>Ｑｕｉｂ</source>
        <translation>Quib</translation>
    </message>
    <message>
        <source>Best 10(ﾀﾞﾌﾞﾙｸﾘｯｸでｸﾞﾗﾌ表示)</source>
        <translation>Best 10 (double-click for a graph)</translation>
    </message>
    <message>
        <source>準備ＯＫ？</source>
        <translation>Ready?</translation>
    </message>
    <message>
        <source>タイムアタック</source>
        <translation>Time Attack</translation>
    </message>
    <message>
        <source>右クリックでポップアップメニューが表示されます</source>
        <translation>Right-click for a menu</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>記録ﾌｧｲﾙ操作(&amp;M)</source>
        <translation>&amp;Manage Record Files...</translation>
    </message>
    <message>
        <source>ゴースト(&amp;G)</source>
        <translation>&amp;Ghost</translation>
    </message>
    <message>
        <source>スタート音(&amp;S)</source>
        <translation>Start &amp;Sound</translation>
    </message>
    <message>
        <source>終了(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>ﾗﾝｷﾝｸﾞ(&amp;R)</source>
        <translation>&amp;Ranking</translation>
    </message>
    <message>
        <source>グラフ表示(&amp;G)</source>
        <translation>Show &amp;Graph</translation>
    </message>
    <message>
        <source>名前の変更(&amp;N)</source>
        <translation>Change &amp;Name...</translation>
    </message>
    <message>
        <source>ﾍﾙﾌﾟ(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報(&amp;A)</source>
        <translation>&amp;About Quib</translation>
    </message>
    <message>
        <source>初期の記録で始めます。</source>
        <translation>The game starts with the default records.</translation>
    </message>
    <message>
        <source>読み込めた記録だけで始めます。</source>
        <translation>The game starts with the records that could be read.</translation>
    </message>
    <message>
        <source>元のファイルは、終了時の保存の前に「%1」として残します。</source>
        <translation>Before saving at exit, the old file is kept as &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>このファイルには書き込めないため、このゲームの記録と設定は保存されません。
%1</source>
        <translation>This file cannot be written, so this game&apos;s records and settings will not be saved.
%1</translation>
    </message>
    <message>
        <source>このデータファイルを読み込めませんでした。</source>
        <translation>Could not read this data file.</translation>
    </message>
    <message>
        <source>このデータファイルには書き込めません。</source>
        <translation>Cannot write to this data file.</translation>
    </message>
    <message>
        <source>このまま遊べますが、記録は保存されません。設定も保存されません。</source>
        <translation>You can play on, but neither records nor settings will be saved.</translation>
    </message>
    <message>
        <source>この設定ファイルには書き込めません。</source>
        <translation>Cannot write to this settings file.</translation>
    </message>
    <message>
        <source>このまま遊べますが、設定は保存されません。</source>
        <translation>You can play on, but the settings will not be saved.</translation>
    </message>
    <message>
        <source>設定ファイル（%1）も保存しませんでした。</source>
        <translation>The settings file (%1) was not saved either.</translation>
    </message>
    <message>
        <source>保存中にエラーが発生しました。</source>
        <translation>An error occurred while saving.</translation>
    </message>
    <message>
        <source>ゲームを始めたフォルダーが削除されたため、記録も設定も保存できませんでした。</source>
        <translation>The folder the game started in has been removed, so neither records nor settings could be saved.</translation>
    </message>
    <message>
        <source>このゲームの起動後に、別のＱｕｉｂがこのデータファイルに記録を保存していました。</source>
        <translation>Since this game started, another Quib has saved records to this data file.</translation>
    </message>
    <message>
        <source>その記録をこのランキングに合わせて保存します（新たにランクインした記録：%1 件）。</source>
        <translation>They are merged into this ranking and saved (new in the ranking: %1).</translation>
    </message>
    <message>
        <source>このデータファイルに記録を保存できませんでした。</source>
        <translation>Could not save the records to this data file.</translation>
    </message>
    <message>
        <source>元のデータファイルを「%1」として残せなかったため、記録を保存しませんでした。</source>
        <translation>The old data file could not be kept as &quot;%1&quot;, so the records were not saved.</translation>
    </message>
    <message>
        <source>ゴーストの誤差の値が範囲外です。</source>
        <translation>The ghost&apos;s correction is out of range.</translation>
    </message>
    <message>
        <source>設定ファイルに書き込めませんでした。</source>
        <translation>Could not write the settings file.</translation>
    </message>
    <message>
        <source>順位</source>
        <translation>Rank</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>タイム</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>ミス</source>
        <translation>Miss</translation>
    </message>
    <message>
        <source>日付時間</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>記録：キャンセル</source>
        <translation>Time: cancelled</translation>
    </message>
    <message>
        <source>%1%2</source>
        <comment>two sentences, one after the other</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>ゴーストの再生(&amp;R)</source>
        <translation>Ghost &amp;Replays</translation>
    </message>
    <message>
        <source>1位の記録(&amp;1)</source>
        <translation>Rank &amp;1&apos;s Run</translation>
    </message>
    <message>
        <source>ベストラップの合計(&amp;B)</source>
        <translation>&amp;Best Lap of Each Letter</translation>
    </message>
    <message>
        <source>記録の推移(&amp;P)</source>
        <translation>&amp;Progress</translation>
    </message>
    <message>
        <source>ﾍﾞｽﾄとの差を表示(&amp;D)</source>
        <translation>Show &amp;Difference from Best</translation>
    </message>
    <message>
        <source>記録の履歴がまだないため、1位の記録を再生します。</source>
        <translation>There is no run history yet, so the ghost replays rank 1&apos;s run.</translation>
    </message>
    <message>
        <source>フォルダーのロックもデータファイルのロックも得られないまま、記録を保存しました。</source>
        <translation>The records were saved without the lock on the folder or on the data file.</translation>
    </message>
    <message>
        <source>同じときに別のＱｕｉｂも保存していた場合、次の記録は残っていないかもしれません。</source>
        <translation>If another Quib saved at the same moment, these records may not have been kept:</translation>
    </message>
    <message>
        <source>選んだラン(&amp;C)</source>
        <translation>&amp;Chosen run</translation>
    </message>
    <message>
        <source>%1&#x3000;%2秒</source>
        <translation>%1  %2 s</translation>
    </message>
    <message>
        <source>選んだランが記録の履歴にないため、1位の記録を再生します。</source>
        <translation>The chosen run is not in the run history, so rank 1 is replayed.</translation>
    </message>
    <message>
        <source>記録の推移の「記録一覧」で選んだランを再生します。</source>
        <translation>Replays the run chosen in the Runs list of the progress window.</translation>
    </message>
    <message>
        <source>キーを打つごとに、ランキング1位の記録との差を表示します
（履歴のベストとの差ではありません）</source>
        <translation>At every letter, shows how far you are from rank 1 of the ranking
(not from the best in the history)</translation>
    </message>
    <message>
        <source>遊び方(&amp;H)</source>
        <translation>&amp;How to Play</translation>
    </message>
    <message>
        <source>言語(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>自動(&amp;A)</source>
        <translation>&amp;Automatic</translation>
    </message>
    <message>
        <source>ランキング</source>
        <translation>Ranking</translation>
    </message>
    <message>
        <source>オンラインランキング(&amp;O)</source>
        <translation>&amp;Online Ranking</translation>
    </message>
    <message>
        <source>オンラインランキングの部分を読み込めませんでした。ゲームはこのまま遊べます。ランは記録の履歴に残り、読み込めるようになってから送ります。</source>
        <translation>The online ranking could not be loaded. The game plays on: the runs stay in the run history and are sent once it loads.</translation>
    </message>
</context>
<context>
    <name>TGraphDisp</name>
    <message>
        <source>グラフ表示</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>(単位：秒)</source>
        <translation>(seconds)</translation>
    </message>
    <message>
        <source>各キーごとのラップタイム推移</source>
        <translation>Lap time of each key</translation>
    </message>
    <message>
        <source>ベスト：</source>
        <translation>Best:</translation>
    </message>
    <message>
        <source>ワースト：</source>
        <translation>Worst:</translation>
    </message>
    <message>
        <source>平均：</source>
        <translation>Average:</translation>
    </message>
    <message>
        <source>打数/秒：</source>
        <translation>Keys/s:</translation>
    </message>
    <message>
        <source>順位：</source>
        <translation>Rank:</translation>
    </message>
    <message>
        <source>名前：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>タイム：</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>ミス：</source>
        <translation>Miss:</translation>
    </message>
    <message>
        <source>グラフ色説明</source>
        <translation>Colours</translation>
    </message>
    <message>
        <source>得意なキー</source>
        <translation>Quick keys</translation>
    </message>
    <message>
        <source>苦手なキー</source>
        <translation>Slow keys</translation>
    </message>
    <message>
        <source>普通のキー</source>
        <translation>Other keys</translation>
    </message>
    <message>
        <source>押したキーのラップを表示</source>
        <translation>Type a key to see its lap</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>キーごとのラップタイム比較</source>
        <translation>Lap per key</translation>
    </message>
    <message>
        <source>トータルタイムの推移</source>
        <translation>Total time</translation>
    </message>
    <message>
        <source>上限を５秒固定にする</source>
        <translation>Fix the top at 5 s</translation>
    </message>
    <message>
        <source>一番速かったラップタイム</source>
        <translation>The fastest lap</translation>
    </message>
    <message>
        <source>一番遅かったラップタイム</source>
        <translation>The slowest lap</translation>
    </message>
    <message>
        <source>算出式=タイム÷26</source>
        <translation>Time ÷ 26</translation>
    </message>
    <message>
        <source>算出式=(26+ﾐｽ)÷ﾀｲﾑ</source>
        <translation>(26 + misses) ÷ time</translation>
    </message>
    <message>
        <source>範囲：平均ラップ×0.5以下</source>
        <translation>Up to 0.5 × the average lap</translation>
    </message>
    <message>
        <source>範囲：平均ラップ×1.5以上</source>
        <translation>1.5 × the average lap or more</translation>
    </message>
    <message>
        <source>範囲：平均ラップ×0.5～平均ラップ×1.5</source>
        <translation>From 0.5 to 1.5 × the average lap</translation>
    </message>
    <message>
        <source>%1 %2秒</source>
        <comment>a bar of the graph: its letter and its seconds</comment>
        <translation>%1 %2 s</translation>
    </message>
</context>
<context>
    <name>THowToDlg</name>
    <message>
        <source>遊び方</source>
        <translation>How to play</translation>
    </message>
    <message>
        <source>1. 「タイムアタック」を押します（スペースキーかEnterキーでも）。
2. 「準備ＯＫ？」を押すと、「3秒前」「2秒前」「1秒前」のあと「ＧＯ！」が出ます。押し直すと、数え直します。
3. 「ＧＯ！」が出たら、ＡからＺまでを順に打ちます。大文字でも小文字でもかまいません。次の文字でないキーはミスとして数えます（画面には出ません）。
4. Ｚを打ったときのタイムが記録です。99.999秒を超えても99.999秒として記録します。
Escキーで途中でやめると、そのランは記録に残りません。</source>
        <translation>1. Press &quot;Time Attack&quot; (or Space or Enter).
2. Press &quot;Ready?&quot;: &quot;3...&quot;, &quot;2...&quot;, &quot;1...&quot; and then &quot;GO!&quot; appear. Pressing it again starts the count again.
3. At &quot;GO!&quot; type the letters A to Z in order, in upper or lower case. A key that is not the next letter counts as a miss (nothing shows on the screen).
4. Your time is the moment you type Z. A run longer than 99.999&#xa0;s is recorded as 99.999&#xa0;s.
Escape gives up: that run is not recorded.</translation>
    </message>
    <message>
        <source>ランキング</source>
        <translation>Ranking</translation>
    </message>
    <message>
        <source>速い順に10位まで残ります。同じタイムならミスの少ない方が上、それも同じなら先の記録が上です。いちばん下の「直前」の行は最後のランで、名前の欄に順位か「ランク外」が出ます。

10位以内に入ると名前を聞かれます（全角８文字、半角16文字まで）。「ﾗﾝｷﾝｸﾞ」の「名前の変更」で付け直せます。</source>
        <translation>The ten fastest runs are kept. At the same time the run with fewer misses is higher; at the same misses too, the earlier run stays higher. The bottom row, &quot;Last&quot;, is your last run: its name column shows its rank, or &quot;ランク外&quot; when it did not rank.

A run in the top ten asks for your name (up to 8 full-width or 16 half-width characters). &quot;Ranking&quot;, &quot;Change Name...&quot; changes it later.</translation>
    </message>
    <message>
        <source>ゴーストとスタート音</source>
        <translation>The ghost and the start sound</translation>
    </message>
    <message>
        <source>「ﾌｧｲﾙ」の「ゴースト」にチェックを入れると、下の黒い行に1位の記録がそのペースで打たれていきます。ゴーストの速さは、ランを終えるたびに、このパソコンで記録どおりの速さになるように自分で調整されます。

「ゴーストの再生」で「ベストラップの合計」を選ぶと、履歴の中の各文字のいちばん速いラップをつないで再生します。

「スタート音」にチェックを入れると、カウントダウンで音が鳴ります。</source>
        <translation>With &quot;File&quot;, &quot;Ghost&quot; checked, the lower, black row types rank 1&apos;s run at its pace while you type. After every run the ghost adjusts its own timing, so that on this computer it keeps the pace of the record.

&quot;Ghost Replays&quot;, &quot;Best Lap of Each Letter&quot; makes it replay the fastest lap of each letter in your run history, one after the other.

With &quot;Start Sound&quot; checked, the countdown beeps.</translation>
    </message>
    <message>
        <source>ベストとの差</source>
        <translation>Difference from best</translation>
    </message>
    <message>
        <source>「ﾗﾝｷﾝｸﾞ」の「ﾍﾞｽﾄとの差を表示」にチェックを入れると、文字を打つたびに1位の記録との差が出ます（青は1位より速い、赤は遅い）。</source>
        <translation>With &quot;Ranking&quot;, &quot;Show Difference from Best&quot; checked, every letter you type shows how far you are from rank 1&apos;s run (blue: ahead of it, red: behind).</translation>
    </message>
    <message>
        <source>グラフ</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>ランキングの行をダブルクリックするか「グラフ表示」を選ぶと、その記録のキーごとのラップ（青は速いキー、赤は遅いキー）と、タイムの伸び方が見られます。グラフの窓でキーを押すと、そのキーのラップが出ます。</source>
        <translation>Double-click a row of the ranking, or choose &quot;Show Graph&quot;, to see that run&apos;s lap per key (blue for the quick keys, red for the slow ones) and how its total time grew. In the graph window, type a key to see its lap.</translation>
    </message>
    <message>
        <source>記録の推移</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>終えたランは、ランク外もすべて履歴に残ります。「ﾗﾝｷﾝｸﾞ」の「記録の推移」で、タイムの移り変わりと、時間のかかる文字が見られます。「CSV保存」で履歴をCSVファイルに書き出せます。</source>
        <translation>Every finished run, ranked or not, is kept in the run history. &quot;Ranking&quot;, &quot;Progress&quot; shows how your times change and which letters cost you time. &quot;Save CSV&quot; writes the history to a CSV file.</translation>
    </message>
    <message>
        <source>記録ファイル</source>
        <translation>Record files</translation>
    </message>
    <message>
        <source>「ﾌｧｲﾙ」の「記録ﾌｧｲﾙ操作」で、選んだ記録を記録ファイル（.QBX）に書き出したり、記録ファイルを読み込んでランキングに加えたりできます。</source>
        <translation>&quot;File&quot;, &quot;Manage Record Files...&quot; writes chosen entries of the ranking to a record file (.QBX), and reads record files into the ranking.</translation>
    </message>
    <message>
        <source>オンラインランキング</source>
        <translation>Online ranking</translation>
    </message>
    <message>
        <source>「ﾗﾝｷﾝｸﾞ」の「オンラインランキング」で、ランキングサーバーのアドレスと名前を入れて「登録」すると、終えたランがそのサーバーに送られ、今日・今週・すべての順位が見られます。サーバーを設定するまで、ゲームはネットワークを使いません。送れなかったランは履歴に残り、あとで送ります。「オフにする」で送るのをやめます。

登録で受け取るトークン（あなたのランを送るための合い言葉）は、デスクトップのパスワード保管庫に、それがなければゲームのフォルダーの Quib.token に、あなただけが読めるようにしまいます。Quib.token は人に渡したり、公開したりしないでください。</source>
        <translation>In &quot;Ranking&quot;, &quot;Online Ranking&quot;, enter the address of a ranking server and a name and press &quot;Register&quot;: your finished runs are then sent to that server, and you can see its ranking of today, this week and all time. Until a server is set, the game does not use the network. A run that could not be sent stays in the run history and is sent later. &quot;Turn off&quot; stops sending.

The token you get when you register (the password your runs are sent with) is kept in the desktop&apos;s password store or, where there is none, in Quib.token in the game&apos;s folder, readable by you alone. Do not give Quib.token to anyone or publish it.</translation>
    </message>
    <message>
        <source>言語</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>「ﾍﾙﾌﾟ」の「言語」で、画面を日本語にするか英語にするかを選べます。「自動」ならデスクトップの言語に合わせます。選んだ言語は Quib.INI に残ります。</source>
        <translation>In &quot;Help&quot;, &quot;Language&quot;, choose whether the windows are in Japanese or in English. &quot;Automatic&quot; follows the desktop&apos;s language. The choice is kept in Quib.INI.</translation>
    </message>
    <message>
        <source>ファイルの場所</source>
        <translation>Where the files are</translation>
    </message>
    <message>
        <source>ランキング（Quib.dat）、設定（Quib.INI）、履歴（Quib.db）は、ゲームを起動したフォルダーにあります。
%1
ランキングと設定は、ゲームを終了するときに保存します。</source>
        <translation>The ranking (Quib.dat), the settings (Quib.INI) and the run history (Quib.db) are in the folder the game was started in:
%1
The ranking and the settings are saved when the game ends.</translation>
    </message>
</context>
<context>
    <name>TMainteDlg</name>
    <message>
        <source>記録ﾌｧｲﾙ操作</source>
        <translation>Record Files</translation>
    </message>
    <message>
        <source>ランキングデータ</source>
        <translation>Ranking</translation>
    </message>
    <message>
        <source>順位 名前%1記録</source>
        <translation>Rank Name%1Time</translation>
    </message>
    <message>
        <source>書き出すデータを選択します</source>
        <translation>Select the records to export</translation>
    </message>
    <message>
        <source>書き出し処理</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>書き出し</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>選択されたデータをファイル(QBX)に出力します</source>
        <translation>Writes the selected records to a file (QBX)</translation>
    </message>
    <message>
        <source>取り込み処理</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>取り込み</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>ファイル(QBX)を読み込みます</source>
        <translation>Reads records from a file (QBX)</translation>
    </message>
    <message>
        <source>反映</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>ランキングに反映させます</source>
        <translation>Puts the imported records into the ranking</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>QBXﾌｧｲﾙ(*.QBX)|*.QBX</source>
        <translation>QBX files (*.QBX)|*.QBX</translation>
    </message>
    <message>
        <source>書き出すデータを選択して下さい。</source>
        <translation>Select the records to export.</translation>
    </message>
    <message>
        <source>書き出しﾌｧｲﾙ指示</source>
        <translation>Export to</translation>
    </message>
    <message>
        <source>この記録ファイルに書き出せませんでした。</source>
        <translation>Could not write this record file.</translation>
    </message>
    <message>
        <source>データの書き出しが完了しました。</source>
        <translation>The records have been exported.</translation>
    </message>
    <message>
        <source>取り込みﾌｧｲﾙ選択</source>
        <translation>Import from</translation>
    </message>
    <message>
        <source>この記録ファイルを取り込めませんでした。ランキングデータは変わっていません。</source>
        <translation>Could not import this record file. The ranking is unchanged.</translation>
    </message>
    <message>
        <source>この記録ファイルの終わりを読めませんでした。その前の記録 %1 件は取り込みました。</source>
        <translation>Could not read the end of this record file. Records merged before it: %1.</translation>
    </message>
    <message>
        <source>データ取り込みが完了しました。
ただし、既存ランキングデータにはランクインしませんでした。</source>
        <translation>The import is complete.
None of its records reached the ranking, though.</translation>
    </message>
    <message>
        <source>データ取り込みが完了しました。
既存ランキングデータに反映させる場合は「反映」ボタンを押して下さい。
取り消す場合は、そのまま「閉じる」を押して下さい。</source>
        <translation>The import is complete.
Press &quot;Apply&quot; to put it into the ranking.
To discard it, just press &quot;Close&quot;.</translation>
    </message>
    <message>
        <source>記録ファイルを取り込んでいます。</source>
        <translation>Importing the record file...</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>ランキングデータへ反映しました。</source>
        <translation>The ranking has been updated.</translation>
    </message>
</context>
<context>
    <name>TOnlineDlg</name>
    <message>
        <source>サーバーが %1 秒以内に応答しませんでした。</source>
        <translation>The server did not answer within %1 s.</translation>
    </message>
    <message>
        <source>設定ファイルに書き込めませんでした。</source>
        <translation>Could not write the settings file.</translation>
    </message>
    <message>
        <source>オンラインランキング</source>
        <translation>Online Ranking</translation>
    </message>
    <message>
        <source>ランキング</source>
        <translation>Ranking</translation>
    </message>
    <message>
        <source>今日</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>今週</source>
        <translation>This week</translation>
    </message>
    <message>
        <source>すべて</source>
        <translation>All time</translation>
    </message>
    <message>
        <source>順位</source>
        <translation>Rank</translation>
    </message>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>タイム</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>ミス</source>
        <translation>Misses</translation>
    </message>
    <message>
        <source>日時</source>
        <translation>Played</translation>
    </message>
    <message>
        <source>更新(&amp;U)</source>
        <translation>&amp;Update</translation>
    </message>
    <message>
        <source>送信待ちの記録</source>
        <translation>Runs to send</translation>
    </message>
    <message>
        <source>今すぐ送信(&amp;S)</source>
        <translation>&amp;Send now</translation>
    </message>
    <message>
        <source>サーバーと名前</source>
        <translation>Server and name</translation>
    </message>
    <message>
        <source>招待制のサーバーだけ</source>
        <translation>only for a server that takes invited players</translation>
    </message>
    <message>
        <source>アドレス(&amp;A):</source>
        <translation>&amp;Address:</translation>
    </message>
    <message>
        <source>名前(&amp;N):</source>
        <translation>&amp;Name:</translation>
    </message>
    <message>
        <source>招待コード(&amp;I):</source>
        <translation>&amp;Invitation code:</translation>
    </message>
    <message>
        <source>登録(&amp;G)</source>
        <translation>Re&amp;gister</translation>
    </message>
    <message>
        <source>オフにする(&amp;F)</source>
        <translation>Turn o&amp;ff</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>サーバーが設定されていません。</source>
        <translation>No server is set.</translation>
    </message>
    <message>
        <source>読み込んでいます…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>ランキングを読めませんでした。</source>
        <translation>The ranking could not be read.</translation>
    </message>
    <message>
        <source>あなたの順位：%1位（%2秒）</source>
        <translation>Your place: %1 (%2 s)</translation>
    </message>
    <message>
        <source>この期間の記録はまだありません。</source>
        <translation>No runs in this period yet.</translation>
    </message>
    <message>
        <source>この期間のあなたの記録はまだありません。</source>
        <translation>You have no runs in this period yet.</translation>
    </message>
    <message>
        <source>あなたの記録は、この期間の上位%1位に入っていません。</source>
        <translation>Your runs are not in this period&apos;s top %1.</translation>
    </message>
    <message>
        <source>オンラインランキングはオフです。ランは送りません。</source>
        <translation>The online ranking is off. No run is sent.</translation>
    </message>
    <message>
        <source>送信待ち %1件&#x3000;送信済み %2件&#x3000;受け付けられなかった記録 %3件</source>
        <translation>%1 waiting, %2 sent, %3 refused</translation>
    </message>
    <message>
        <source>記録の履歴を読んでいます…</source>
        <translation>Reading the run history…</translation>
    </message>
    <message>
        <source>サーバーがこの登録を受け付けません。登録し直してください。</source>
        <translation>The server does not accept this registration. Please register again.</translation>
    </message>
    <message>
        <source>最後のエラー：%1</source>
        <translation>Last error: %1</translation>
    </message>
    <message>
        <source>次の送信：%1</source>
        <translation>Next try: %1</translation>
    </message>
    <message>
        <source>受け付けられなかった理由：%1</source>
        <translation>Why a run was refused: %1</translation>
    </message>
    <message>
        <source>登録すると送ります。</source>
        <translation>They are sent once you register.</translation>
    </message>
    <message>
        <source>アドレスと名前を入れて「登録」を押すと、これからのランをサーバーに送ります。</source>
        <translation>Enter the address and your name and press Register: your runs from then on are sent to the server.</translation>
    </message>
    <message>
        <source>トークンは %1 にあり、あなただけが読めます。</source>
        <translation>The token is in %1, which only you can read.</translation>
    </message>
    <message>
        <source>トークンはデスクトップのパスワード保管庫にあります。</source>
        <translation>The token is in the desktop&apos;s password store.</translation>
    </message>
    <message>
        <source>「%1」として登録しています。</source>
        <translation>Registered as “%1”.</translation>
    </message>
    <message>
        <source>アドレスは http:// か https:// で始まるサーバーのアドレスです。</source>
        <translation>The address is the server&apos;s, starting with http:// or https://.</translation>
    </message>
    <message>
        <source>名前を入れてください（前後の空白なしで%1文字まで）。</source>
        <translation>Enter a name (up to %1 characters, no spaces at either end).</translation>
    </message>
    <message>
        <source>設定ファイルに残せない文字があります：%1</source>
        <translation>The settings file cannot keep these characters: %1</translation>
    </message>
    <message>
        <source>登録しています…</source>
        <translation>Registering…</translation>
    </message>
    <message>
        <source>登録できませんでした。</source>
        <translation>Could not register.</translation>
    </message>
    <message>
        <source>登録しましたが、トークンを残せませんでした。</source>
        <translation>Registered, but the token could not be kept.</translation>
    </message>
</context>
<context>
    <name>TProgressDlg</name>
    <message>
        <source>タイムの推移</source>
        <translation>Time per run</translation>
    </message>
    <message>
        <source>キーごとのラップ</source>
        <translation>Lap per key</translation>
    </message>
    <message>
        <source>キーごとのミス</source>
        <translation>Misses per letter</translation>
    </message>
    <message>
        <source>%1回（%2 ～ %3）&#x3000;タイム %4 ～ %5&#x3000;直近10回の中央値 %6</source>
        <translation>%1 runs (%2 to %3)  time %4 to %5  median of the last 10 %6</translation>
    </message>
    <message>
        <source>A のラップの中央値。「ＧＯ！」が出てから A を押すまでの時間です。</source>
        <translation>The median lap of A: the time from &quot;GO!&quot; to your A.</translation>
    </message>
    <message>
        <source>遅いつなぎ（グラフの赤）と、そのラップの中央値（秒）。遅い順に5つまで。
どれも、同じ回のほかのつなぎより遅い回が偶然とは言えないほど多く、
その回の中ほどのつなぎより%1ミリ秒以上かつ%2％以上遅いもの。
対象が%3回になるまでは判定しません。</source>
        <translation>The slow steps (red in the chart) and their median laps in seconds, the five slowest at most.
Each is slower than the other steps of the same run in too many runs to be chance,
and by at least %1 ms and %2 % of the run&apos;s middle step.
Nothing is judged until %3 runs are counted.</translation>
    </message>
    <message>
        <source>キーごとのラップとミスを数えた回数（直近10回・直近50回・全回の選択による）</source>
        <translation>The runs the laps and misses per letter are counted over (as chosen: last 10, last 50 or all runs)</translation>
    </message>
    <message>
        <source>秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>ミス</source>
        <translation>Miss</translation>
    </message>
    <message>
        <source>記録の推移</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>タイムの推移（秒）</source>
        <translation>Time per run (s)</translation>
    </message>
    <message>
        <source>各回</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>ベスト更新</source>
        <translation>Best</translation>
    </message>
    <message>
        <source>直近10回の中央値</source>
        <translation>Median of 10</translation>
    </message>
    <message>
        <source>まだ記録がありません。</source>
        <translation>No runs recorded yet.</translation>
    </message>
    <message>
        <source>キーごとのラップ（秒）</source>
        <translation>Lap per key (s)</translation>
    </message>
    <message>
        <source>直近10回</source>
        <translation>Last 10</translation>
    </message>
    <message>
        <source>直近50回</source>
        <translation>Last 50</translation>
    </message>
    <message>
        <source>全回</source>
        <translation>All</translation>
    </message>
    <message>
        <source>差：</source>
        <translation>Diff.:</translation>
    </message>
    <message>
        <source>記録数：</source>
        <translation>Runs:</translation>
    </message>
    <message>
        <source>全記録の各キーのベストラップの合計</source>
        <translation>The best lap of each key over all runs, added up</translation>
    </message>
    <message>
        <source>CSV保存</source>
        <translation>Save CSV</translation>
    </message>
    <message>
        <source>全記録をCSVファイルに書き出します</source>
        <translation>Writes every run to a CSV file</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>%1回</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>－</source>
        <translation>-</translation>
    </message>
    <message>
        <source>A：%1秒（ＧＯ！への反応込み）</source>
        <translation>A: %1 s (with the reaction to GO!)</translation>
    </message>
    <message>
        <source>遅いつなぎ：</source>
        <translation>Slow steps: </translation>
    </message>
    <message>
        <source>対象：%1回</source>
        <translation>Runs counted: %1</translation>
    </message>
    <message>
        <source>CSVファイルに保存</source>
        <translation>Save as CSV</translation>
    </message>
    <message>
        <source>CSVﾌｧｲﾙ(*.csv)|*.csv</source>
        <translation>CSV files (*.csv)|*.csv</translation>
    </message>
    <message>
        <source>このファイルに書き出せませんでした。</source>
        <translation>Could not write this file.</translation>
    </message>
    <message>
        <source>記録の書き出しが完了しました。</source>
        <translation>The runs have been written.</translation>
    </message>
    <message>
        <source>記録の履歴を読み込めませんでした。</source>
        <translation>The run history could not be read.</translation>
    </message>
    <message>
        <source>その回を含む直近10回のタイムの中央値</source>
        <translation>The median time of the last 10 runs up to that run</translation>
    </message>
    <message>
        <source>中央の半分</source>
        <translation>Middle half</translation>
    </message>
    <message>
        <source>中央値</source>
        <translation>Median</translation>
    </message>
    <message>
        <source>A（別の目盛り）</source>
        <translation>A (own axis)</translation>
    </message>
    <message>
        <source>遅い</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>箱：そのキーのラップの中央の半分（第1四分位から第3四分位まで）</source>
        <translation>Box: the middle half of the letter&apos;s laps (first to third quartile)</translation>
    </message>
    <message>
        <source>横線：そのキーのラップの中央値</source>
        <translation>Bar: the median of the letter&apos;s laps</translation>
    </message>
    <message>
        <source>タイムとラップ</source>
        <translation>Times and laps</translation>
    </message>
    <message>
        <source>履歴のベスト：</source>
        <translation>Best in history:</translation>
    </message>
    <message>
        <source>ベストラップの合計：</source>
        <translation>Sum of best:</translation>
    </message>
    <message>
        <source>履歴のベスト－ベストラップの合計</source>
        <translation>Best in history minus sum of best</translation>
    </message>
    <message>
        <source>キーごとのミス（回）</source>
        <translation>Misses per letter</translation>
    </message>
    <message>
        <source>そのキーを打つべきときに、ほかのキーを押した回数</source>
        <translation>How often another key was pressed when this letter was due</translation>
    </message>
    <message>
        <source>よく押し間違えるキー</source>
        <translation>Keys most often pressed instead</translation>
    </message>
    <message>
        <source>打つべきキー→代わりに押したキー（大文字と小文字は同じキー）</source>
        <translation>Letter due → key pressed instead (upper and lower case count as one key)</translation>
    </message>
    <message>
        <source>見出しをクリックすると並べ替えます。ダブルクリックでグラフ表示</source>
        <translation>Click a heading to sort. Double-click a run to see its graph</translation>
    </message>
    <message>
        <source>グラフ表示(&amp;G)</source>
        <translation>Show &amp;Graph</translation>
    </message>
    <message>
        <source>このランをゴーストにする(&amp;R)</source>
        <translation>&amp;Race this run as the ghost</translation>
    </message>
    <message>
        <source>ゴーストがこのランを再生します（ﾌｧｲﾙ → ゴーストの再生 → 選んだラン）</source>
        <translation>The ghost replays this run (File → Ghost replays → Chosen run)</translation>
    </message>
    <message>
        <source>記録一覧</source>
        <translation>Runs</translation>
    </message>
    <message>
        <source>%1
タイム %2&#x3000;ミス %3回</source>
        <translation>%1
Time %2  Misses %3</translation>
    </message>
    <message>
        <source>%1 から %2 回
タイム %3 ～ %4&#x3000;ミス 最多%5回</source>
        <translation>%2 runs from %1
Times %3 to %4  Misses up to %5</translation>
    </message>
    <message>
        <source>
▲ 目盛りの外（目盛りは%1秒まで）</source>
        <translation>
▲ Beyond the axis (it ends at %1 s)</translation>
    </message>
    <message>
        <source>
履歴のベスト %1&#x3000;直近10回の中央値 %2</source>
        <translation>
Best in history %1  Median of the last 10 %2</translation>
    </message>
    <message>
        <source>A（ＧＯ！への反応込み）</source>
        <translation>A (with the reaction to GO!)</translation>
    </message>
    <message>
        <source>%1
中央値 %2&#x3000;中央の半分 %3 ～ %4
%5回の記録</source>
        <translation>%1
Median %2  Middle half %3 to %4
Over %5 runs</translation>
    </message>
    <message>
        <source>
遅いつなぎ（%1番目）</source>
        <translation>
Slow step (#%1)</translation>
    </message>
    <message>
        <source>記録が%1回になると判定します</source>
        <translation>judged from %1 runs on</translation>
    </message>
    <message>
        <source>なし</source>
        <translation>none</translation>
    </message>
    <message>
        <source>%1：ミス %2回（1回あたり %3回）</source>
        <translation>%1: %2 misses (%3 per run)</translation>
    </message>
    <message>
        <source>
%1 を押した：%2回</source>
        <translation>
%1 pressed: %2 times</translation>
    </message>
    <message>
        <source>対象：%1回&#x3000;ミス %2回（1回あたり %3回）</source>
        <translation>Over %1 runs  %2 misses (%3 per run)</translation>
    </message>
    <message>
        <source>%1. %2→%3&#x3000;%4回（1回あたり %5回）</source>
        <translation>%1. %2→%3  %4× (%5 per run)</translation>
    </message>
    <message>
        <source>ミスの記録を読めませんでした。</source>
        <translation>The misses could not be read.</translation>
    </message>
    <message>
        <source>この対象にはミスの記録がありません。</source>
        <translation>No misses recorded in these runs.</translation>
    </message>
    <message>
        <source>ゴースト：%1 %2</source>
        <translation>Ghost: %1 %2</translation>
    </message>
    <message>
        <source>各回のタイム。
回が詰まっているところは、縦の帯が速い回から遅い回までを示します。
目盛りより遅い回は上の端の▲で、そのタイムを添えて示します。</source>
        <translation>The time of each run.
Where runs are close together, a band runs from the fastest to the slowest of them.
A run slower than the axis shows is a ▲ on the top edge, with its time beside it.</translation>
    </message>
    <message>
        <source>その回までの履歴のベスト（履歴で最も速いタイム）。
ランキングの1位とは別です。</source>
        <translation>The best in the history up to that run (the fastest time in the history).
This is not rank 1 of the ranking.</translation>
    </message>
    <message>
        <source>各回のミスの数。
帯の高さいっぱいが、左に書いた回数です。</source>
        <translation>The misses of each run.
A bar of the strip&apos;s full height is the count written on its left.</translation>
    </message>
    <message>
        <source>A のラップは「ＧＯ！」への反応を含むため、ほかのキーよりずっと長くなります。
ほかのキーが見やすいよう、A だけ左の別の目盛りで描きます。</source>
        <translation>A&apos;s lap holds your reaction to &quot;GO!&quot;, so it is much longer than the others.
A has its own axis on the left so that the other letters stay readable.</translation>
    </message>
    <message>
        <source>赤：遅いつなぎ。
同じ回のほかのつなぎより遅い回が、偶然とは言えないほど多く、
その回の中ほどのつなぎとの差が、各回の差の中央値で%1ミリ秒以上かつ%2％以上のもの。
遅い順に5つまで、対象が%3回以上のときだけ。</source>
        <translation>Red: a slow step.
Slower than the other steps of the same run in too many runs to be chance,
and by at least %1 ms and %2 % of the run&apos;s middle step (the median over the runs).
The five slowest at most, and only over %3 runs or more.</translation>
    </message>
    <message>
        <source>記録の履歴で最も速い回のタイム。ランキングの1位とは別で、
記録ファイルから取り込んだ記録はランキングにだけあります。</source>
        <translation>The fastest run in the run history. This is not rank 1 of the ranking:
records imported from record files are only in the ranking.</translation>
    </message>
    <message>
        <source>このランは書き込み中です。開き直してから選んでください。</source>
        <translation>This run is still being written. Open the window again to choose it.</translation>
    </message>
</context>
<context>
    <name>TStopWatch</name>
    <message>
        <source>%1時間 %2分 %3秒%4</source>
        <translation>%1 h %2 min %3.%4 s</translation>
    </message>
</context>
<context>
    <name>TimeAttack</name>
    <message>
        <source>%1秒前</source>
        <translation>%1...</translation>
    </message>
    <message>
        <source>ＧＯ！</source>
        <translation>GO!</translation>
    </message>
    <message>
        <source>記録：%1秒 (ﾐｽ:%2)</source>
        <translation>Time: %1 s (misses: %2)</translation>
    </message>
</context>
<context>
    <name>fileio</name>
    <message>
        <source>アクセスが拒否されました。</source>
        <translation>Access denied.</translation>
    </message>
    <message>
        <source>ディスクの空き容量が足りません。</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます。</source>
        <translation>The file is too large.</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムです。</source>
        <translation>The file system is read-only.</translation>
    </message>
    <message>
        <source>同じ名前のフォルダーがあります。</source>
        <translation>A folder of the same name is in the way.</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダーが見つかりません。</source>
        <translation>No such file or folder.</translation>
    </message>
    <message>
        <source>入出力エラーが発生しました。</source>
        <translation>An input/output error occurred.</translation>
    </message>
    <message>
        <source>通常のファイルではありません。</source>
        <translation>Not a regular file.</translation>
    </message>
    <message>
        <source>入出力エラー %1 (%2)</source>
        <translation>Input/output error %1 (%2)</translation>
    </message>
    <message>
        <source>メモリが足りません。</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>ほかのユーザーが作ったシンボリックリンクです。安全のため、このリンクはたどりません。</source>
        <translation>This is a symbolic link made by another user. For safety, Quib does not follow it.</translation>
    </message>
</context>
<context>
    <name>history</name>
    <message>
        <source>記録の履歴が使うファイルです。</source>
        <translation>This file belongs to the run history.</translation>
    </message>
    <message>
        <source>ほかのプログラム（別に起動した Quib など）が使用中で、待っても書き込めませんでした。</source>
        <translation>Another program (another Quib, say) is using it, and it could not be written in time.</translation>
    </message>
    <message>
        <source>読み取り専用のため、書き込めません。</source>
        <translation>It is read-only and cannot be written.</translation>
    </message>
    <message>
        <source>データベースのファイルではないか、壊れています。</source>
        <translation>It is not a database file, or it is damaged.</translation>
    </message>
    <message>
        <source>ファイルを開けません。</source>
        <translation>The file cannot be opened.</translation>
    </message>
    <message>
        <source>データベースのエラー %1（%2）</source>
        <translation>Database error %1 (%2)</translation>
    </message>
    <message>
        <source>この履歴ファイルを開けませんでした。記録の履歴なしで続けます。</source>
        <translation>Could not open this history file. The game goes on without a run history.</translation>
    </message>
    <message>
        <source>この履歴ファイルに記録を残せませんでした。</source>
        <translation>Could not add the run to this history file.</translation>
    </message>
    <message>
        <source>この履歴ファイルを読み込めませんでした。</source>
        <translation>Could not read this history file.</translation>
    </message>
    <message>
        <source>通常のファイルではありません。</source>
        <translation>Not a regular file.</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムにあるため、記録を追加できません。</source>
        <translation>It is on a read-only file system, so no runs can be added.</translation>
    </message>
    <message>
        <source>ファイルが読み取り専用のため、記録を追加できません。</source>
        <translation>The file is read-only, so no runs can be added.</translation>
    </message>
    <message>
        <source>フォルダーに書き込めないため、記録を追加できません。</source>
        <translation>Its folder cannot be written, so no runs can be added.</translation>
    </message>
    <message>
        <source>この履歴ファイルを作れませんでした。記録の履歴なしで続けます。</source>
        <translation>Could not make this history file. The game goes on without a run history.</translation>
    </message>
    <message>
        <source>SQLite のドライバーがありません。</source>
        <translation>Qt&apos;s SQLite driver is missing.</translation>
    </message>
    <message>
        <source>この履歴ファイルは、新しい版の Quib で作られています。</source>
        <translation>This history file was made by a newer Quib.</translation>
    </message>
    <message>
        <source>読み取り専用で開きました。この版では記録を追加しません。</source>
        <translation>It was opened read-only; this version adds no runs to it.</translation>
    </message>
    <message>
        <source>この履歴ファイルには書き込めません。読み取り専用で開きました。</source>
        <translation>This history file cannot be written; it was opened read-only.</translation>
    </message>
    <message>
        <source>この履歴ファイルを「%1」に移せませんでした。</source>
        <translation>Could not move this history file to &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>Quib の記録の履歴ではないデータベースです。このファイルは変更しません。</source>
        <translation>It is a database, but not a Quib run history. This file is not changed.</translation>
    </message>
    <message>
        <source>この履歴ファイルは壊れています。</source>
        <translation>This history file is damaged.</translation>
    </message>
    <message>
        <source>「%1」が読み取り専用のため、記録を追加できません。</source>
        <translation>&quot;%1&quot; is read-only, so no runs can be added.</translation>
    </message>
    <message>
        <source>「%1」はシンボリックリンクです。安全のため、このリンクはたどりません。</source>
        <translation>&quot;%1&quot; is a symbolic link. For safety, Quib does not follow it.</translation>
    </message>
    <message>
        <source>「%1」は通常のファイルではありません。</source>
        <translation>&quot;%1&quot; is not a regular file.</translation>
    </message>
    <message>
        <source>そばにある「%1」は、このファイルのものではありません。このファイルも「%1」も変更しません。</source>
        <translation>&quot;%1&quot; beside it does not belong to this file. Neither this file nor &quot;%1&quot; is changed.</translation>
    </message>
    <message>
        <source>空白</source>
        <translation>Space</translation>
    </message>
</context>
<context>
    <name>online</name>
    <message>
        <source>記録の履歴がほかのプログラムに使われています。</source>
        <translation>Another program is using the run history.</translation>
    </message>
    <message>
        <source>送信待ちの記録を読めませんでした。</source>
        <translation>The runs to send could not be read.</translation>
    </message>
    <message>
        <source>サーバーが %1 秒以内に応答しませんでした。</source>
        <translation>The server did not answer within %1 s.</translation>
    </message>
    <message>
        <source>トークンのファイル（%1）を読めませんでした。</source>
        <translation>The token file (%1) could not be read.</translation>
    </message>
    <message>
        <source>トークンのファイル（%1）は、ほかの人も読めるか、自分のものではないため使いません。</source>
        <translation>The token file (%1) is not used: others can read it, or it is not yours.</translation>
    </message>
    <message>
        <source>トークンのファイル（%1）を書けませんでした。</source>
        <translation>The token file (%1) could not be written.</translation>
    </message>
    <message>
        <source>デスクトップのパスワード保管庫からトークンを読めませんでした。</source>
        <translation>The token could not be read from the desktop&apos;s password store.</translation>
    </message>
    <message>
        <source>サーバーがこの登録のトークンを知りません。</source>
        <translation>The server does not know this registration&apos;s token.</translation>
    </message>
    <message>
        <source>サーバーが登録のトークンを求めています。</source>
        <translation>The server asks for the registration&apos;s token.</translation>
    </message>
    <message>
        <source>その名前はもう使われています（大文字と小文字、全角と半角、形の似た文字だけが違う名前は同じ名前です）。</source>
        <translation>That name is taken (names that differ only in case, in width or in letters that look alike are one name).</translation>
    </message>
    <message>
        <source>名前がありません。</source>
        <translation>There is no name.</translation>
    </message>
    <message>
        <source>名前が長すぎます。</source>
        <translation>The name is too long.</translation>
    </message>
    <message>
        <source>名前の前後に空白があります。</source>
        <translation>The name starts or ends with a space.</translation>
    </message>
    <message>
        <source>名前に制御文字か書式の文字があります。</source>
        <translation>The name holds a control or formatting character.</translation>
    </message>
    <message>
        <source>名前に目に見える文字がありません。</source>
        <translation>The name has no visible character.</translation>
    </message>
    <message>
        <source>名前が結合文字で始まっています。</source>
        <translation>The name starts with a combining mark.</translation>
    </message>
    <message>
        <source>名前の文字に結合文字が重なりすぎています。</source>
        <translation>A letter of the name has too many combining marks.</translation>
    </message>
    <message>
        <source>名前に壊れた文字があります。</source>
        <translation>The name holds a broken character.</translation>
    </message>
    <message>
        <source>このサーバーに登録するには招待コードが要ります。</source>
        <translation>This server needs an invitation code to register.</translation>
    </message>
    <message>
        <source>招待コードが違うか、使い切られています。</source>
        <translation>The invitation code is wrong or used up.</translation>
    </message>
    <message>
        <source>このアドレスからの登録が多すぎます。しばらくしてからやり直してください。</source>
        <translation>Too many registrations from this address; try again later.</translation>
    </message>
    <message>
        <source>サーバーへの要求が多すぎます。1分ほど待ってください。</source>
        <translation>Too many requests to the server; wait a minute.</translation>
    </message>
    <message>
        <source>送った記録が多すぎます。1分ほど待ってください。</source>
        <translation>Too many runs sent; wait a minute.</translation>
    </message>
    <message>
        <source>サーバーのデータベースがいま使えません。</source>
        <translation>The server&apos;s database cannot be used just now.</translation>
    </message>
    <message>
        <source>ゲームが記録する形の記録ではありません。</source>
        <translation>This is not a run as the game records one.</translation>
    </message>
    <message>
        <source>タイムが速すぎて、人が打てる記録とはみなされませんでした。</source>
        <translation>The time is faster than anyone types, so the run was not taken.</translation>
    </message>
    <message>
        <source>Ａが「ＧＯ！」から早すぎて、反応して打った記録とはみなされませんでした。</source>
        <translation>A came too soon after &quot;ＧＯ！&quot; to be a reaction, so the run was not taken.</translation>
    </message>
    <message>
        <source>人が打てる記録とはみなされませんでした。</source>
        <translation>The run was not taken as one a player can type.</translation>
    </message>
    <message>
        <source>記録の日時が未来になっています。コンピューターの時計を確かめてください。</source>
        <translation>The run&apos;s moment is in the future; check the computer&apos;s clock.</translation>
    </message>
    <message>
        <source>記録の日時が登録より前です。コンピューターの時計を確かめてください。</source>
        <translation>The run&apos;s moment is before the registration; check the computer&apos;s clock.</translation>
    </message>
    <message>
        <source>この記録のキーは別の記録に使われています。</source>
        <translation>This run&apos;s key was used for another run.</translation>
    </message>
    <message>
        <source>このランキングの管理者が、あなたの参加を止めています。</source>
        <translation>The ranking&apos;s administrator has banned you from it.</translation>
    </message>
</context>
<context>
    <name>platform</name>
    <message>
        <source>メモリが足りません。</source>
        <translation>Out of memory.</translation>
    </message>
</context>
<context>
    <name>platform::Application</name>
    <message>
        <source>不明なエラーが発生しました。</source>
        <translation>An unknown error occurred.</translation>
    </message>
</context>
<context>
    <name>platform::InputDialog</name>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>runcheck</name>
    <message>
        <source>The time is outside 0 to %1 ms.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number of misses is negative.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every lap must be at least 1 ms.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The laps do not add up to the time.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
