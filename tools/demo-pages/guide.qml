!QML
!Demo guide
$This page is written in the page markup.
|
=
_Back to the start>http:/127.0.0.1:PORT/index.html
|
[Search>http://127.0.0.1:PORT/echo
?q
]
